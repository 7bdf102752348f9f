vv_test(tst_form SOURCES widgets/tst_form.cpp support/FormFixture.h LIBS vv_form TIMEOUT 300)
