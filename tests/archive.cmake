# tests: zip
vv_test(tst_entryname SOURCES unit/tst_entryname.cpp LIBS vv_archive TIMEOUT 30)
vv_test(tst_ziparchive SOURCES unit/tst_ziparchive.cpp LIBS vv_archive Qt6::Gui TIMEOUT 120)
vv_test(tst_archivereasons SOURCES unit/tst_archivereasons.cpp LIBS vv_archive)
vv_test(tst_streamarchive SOURCES unit/tst_streamarchive.cpp LIBS vv_archive Qt6::Gui TIMEOUT 120)
