# The real binary under Xvfb; no offscreen platform here.
add_test(NAME e2e_single_instance
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/single_instance.sh $<TARGET_FILE:Vavevizez>)
# The end-to-end tests count the viewer's processes by its path: they never run side by side.
set_tests_properties(e2e_single_instance PROPERTIES TIMEOUT 240 RESOURCE_LOCK viewer_binary)
add_test(NAME e2e_close_signals
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/close_signals.sh $<TARGET_FILE:Vavevizez>)
set_tests_properties(e2e_close_signals PROPERTIES TIMEOUT 180 RESOURCE_LOCK viewer_binary)
# Packaging and the installed copy's folders: the same in every build, so only in the one users get.
if(NOT VV_SANITIZE AND NOT VV_TSAN)
    add_test(NAME e2e_install COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/install.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(e2e_install PROPERTIES TIMEOUT 300 RESOURCE_LOCK viewer_binary)
endif()
add_test(NAME e2e_desktop
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/desktop.sh $<TARGET_FILE:Vavevizez> $<TARGET_FILE:tst_desktop>)
set_tests_properties(e2e_desktop PROPERTIES TIMEOUT 300 RESOURCE_LOCK viewer_binary)
add_test(NAME e2e_window COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window.sh $<TARGET_FILE:Vavevizez>)
set_tests_properties(e2e_window PROPERTIES TIMEOUT 300 RESOURCE_LOCK viewer_binary)

# Keys, wheel, gestures and drops on the real window; the drop comes from a small drag source
# of our own speaking the X drag-and-drop protocol.
find_package(X11)
if(X11_FOUND)
    add_executable(xdnd_source e2e/xdnd_source.cpp)
    target_link_libraries(xdnd_source PRIVATE X11::X11)
    add_test(NAME e2e_navigation
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/navigation.sh $<TARGET_FILE:Vavevizez>
                     $<TARGET_FILE:xdnd_source> ${CMAKE_CURRENT_BINARY_DIR}/e2e-shots)
    set_tests_properties(e2e_navigation PROPERTIES TIMEOUT 240 RESOURCE_LOCK viewer_binary)
endif()

# Start-up on pictures of every kind, and a close while the first picture is being decoded.
add_test(NAME e2e_startup
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/startup.sh $<TARGET_FILE:Vavevizez>)
set_tests_properties(e2e_startup PROPERTIES TIMEOUT 600 RESOURCE_LOCK viewer_binary)

# The viewer's threads under load: a held key through large pictures, the strip paged fast, a
# replacing copy while the strip draws, resizes during decode-ahead, a close during the first
# picture's decode.
add_test(NAME e2e_threads
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/threads.sh $<TARGET_FILE:Vavevizez>)
set_tests_properties(e2e_threads PROPERTIES TIMEOUT 300 RESOURCE_LOCK viewer_binary)

# A formats module cut short, or none, beside the binary: a HEIC in the folder brings a message,
# the viewer goes on.
add_test(NAME e2e_format_module
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/format_module.sh $<TARGET_FILE:Vavevizez>)
set_tests_properties(e2e_format_module PROPERTIES TIMEOUT 180 RESOURCE_LOCK viewer_binary)

# The viewer's folder on a small tmpfs that fills up, in a mount namespace of the test's own;
# skipped where none can be made.
add_test(NAME e2e_full_disk
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/full_disk.sh $<TARGET_FILE:Vavevizez>)
set_tests_properties(e2e_full_disk PROPERTIES TIMEOUT 240 RESOURCE_LOCK viewer_binary
                     SKIP_RETURN_CODE 77)

# Under ThreadSanitizer the viewer runs several times slower: every wait of the scripts and
# every test's time allowed grow by the same factor.
if(VV_TSAN)
    get_property(tests DIRECTORY PROPERTY TESTS)
    list(FILTER tests INCLUDE REGEX "^e2e_")
    foreach(test ${tests})
        get_test_property(${test} TIMEOUT allowed)
        math(EXPR allowed "${allowed} * 3")
        set_tests_properties(${test} PROPERTIES TIMEOUT ${allowed})
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT VV_WAIT_SCALE=3)
    endforeach()
endif()
