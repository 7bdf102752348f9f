vv_test(tst_logic SOURCES unit/tst_logic.cpp LIBS vv_logic vv_picture)
vv_test(tst_settings SOURCES unit/tst_settings.cpp LIBS vv_logic TIMEOUT 60)
