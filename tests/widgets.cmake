vv_test(tst_form SOURCES widgets/tst_form.cpp support/FormFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_zipsource SOURCES widgets/tst_zipsource.cpp support/ZipFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_settings_form SOURCES widgets/tst_settings_form.cpp support/FormFixture.h LIBS vv_form TIMEOUT 300)
vv_test(tst_desktop_form SOURCES widgets/tst_desktop_form.cpp support/FormFixture.h LIBS vv_form TIMEOUT 300)
