vv_test(tst_form SOURCES widgets/tst_form.cpp support/FormFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_zipsource SOURCES widgets/tst_zipsource.cpp support/ZipFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_settings_form SOURCES widgets/tst_settings_form.cpp support/FormFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_desktop_form SOURCES widgets/tst_desktop_form.cpp support/FormFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_navigation SOURCES widgets/tst_navigation.cpp support/FormFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_hidpi SOURCES widgets/tst_hidpi.cpp support/FormFixture.h LIBS vv_form TIMEOUT 120)
vv_test(tst_thumbs SOURCES widgets/tst_thumbs.cpp support/FormFixture.h support/ZipFixture.h
    LIBS vv_form TIMEOUT 300)
vv_test(tst_opening SOURCES widgets/tst_opening.cpp support/FormFixture.h support/ZipFixture.h
    support/ToolArchives.h LIBS vv_form TIMEOUT 120)
vv_test(tst_slide SOURCES widgets/tst_slide.cpp support/FormFixture.h LIBS vv_form TIMEOUT 120)
vv_test(tst_display SOURCES widgets/tst_display.cpp support/FormFixture.h support/ZipFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_streamsource SOURCES widgets/tst_streamsource.cpp support/FormFixture.h
    support/ToolArchives.h LIBS vv_form TIMEOUT 300)
if(TARGET vavevizez-decoder-probes)
    vv_test(tst_confined_form SOURCES widgets/tst_confined_form.cpp support/FormFixture.h
        LIBS vv_form TIMEOUT 120)
    add_dependencies(tst_confined_form vavevizez-decoder-probes)
    target_compile_definitions(tst_confined_form PRIVATE
                               VV_DECODER_PROBES_PATH="$<TARGET_FILE:vavevizez-decoder-probes>")
endif()
