vv_test(tst_logic SOURCES unit/tst_logic.cpp LIBS vv_logic)
