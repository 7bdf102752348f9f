# tests: platform
vv_test(tst_bitmap SOURCES unit/tst_bitmap.cpp LIBS vv_picture TIMEOUT 300)
vv_test(tst_dirwalker SOURCES unit/tst_dirwalker.cpp LIBS vv_files vv_logic vv_picture TIMEOUT 120)
vv_test(tst_desktop SOURCES unit/tst_desktop.cpp LIBS vv_system vv_files TIMEOUT 120)
vv_test(tst_threadpriority SOURCES unit/tst_threadpriority.cpp LIBS vv_system)
vv_test(tst_areascaler SOURCES unit/tst_areascaler.cpp LIBS vv_picture)
vv_test(tst_quickjpeg SOURCES unit/tst_quickjpeg.cpp LIBS vv_picture TIMEOUT 120)
vv_test(tst_quickpng SOURCES unit/tst_quickpng.cpp LIBS vv_picture TIMEOUT 300)
target_compile_definitions(tst_quickpng PRIVATE
    VV_PNG_KINDS_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/unit/png_kinds.py")
vv_test(tst_imageformats SOURCES unit/tst_imageformats.cpp LIBS vv_picture vv_libheif TIMEOUT 300)
vv_test(tst_rawformats SOURCES unit/tst_rawformats.cpp LIBS vv_picture)
# The formats module missing or cut short: run from a folder of its own, where it puts a copy cut
# short beside itself.
vv_test(tst_formatmodule SOURCES unit/tst_formatmodule.cpp LIBS vv_picture)
target_compile_definitions(tst_formatmodule PRIVATE
                           VV_FORMATS_MODULE_PATH="$<TARGET_FILE:vv_formats>")
set_target_properties(tst_formatmodule PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/cut-module)
# The quick WebP path against Qt's reader, on fixtures cwebp, img2webp and webpmux write.
vv_test(tst_quickwebp SOURCES unit/tst_quickwebp.cpp LIBS vv_picture TIMEOUT 300)
vv_test(tst_decodereply SOURCES unit/tst_decodereply.cpp LIBS vv_confine TIMEOUT 30)
if(TARGET vavevizez-decoder-probes)
    vv_test(tst_confine SOURCES unit/tst_confine.cpp LIBS vv_confine TIMEOUT 120)
    add_dependencies(tst_confine vavevizez-decoder-probes)
    target_compile_definitions(tst_confine PRIVATE
                               VV_DECODER_PROBES_PATH="$<TARGET_FILE:vavevizez-decoder-probes>")
endif()
