# The real binary under Xvfb; no offscreen platform here.
add_test(NAME e2e_single_instance
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/single_instance.sh $<TARGET_FILE:Vavevizez>)
set_tests_properties(e2e_single_instance PROPERTIES TIMEOUT 240)
add_test(NAME e2e_install COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_install PROPERTIES TIMEOUT 120)
add_test(NAME e2e_desktop
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop.sh $<TARGET_FILE:Vavevizez> $<TARGET_FILE:tst_desktop>)
set_tests_properties(e2e_desktop PROPERTIES TIMEOUT 300)
