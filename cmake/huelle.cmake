# The app shell on GTK 3 and WebKitGTK 4.1, the embedded front end and the shell's tests.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# The embedder runs at build time: ui/ becomes a Brotli blob pulled in with .incbin and a
# table of keys and script digests.
add_executable(einbetten ${CMAKE_SOURCE_DIR}/werkzeuge/einbetten/main.cpp)
target_compile_options(einbetten PRIVATE ${TARNWICK_WARNUNGEN})
target_link_libraries(einbetten PRIVATE PkgConfig::BROTLI PkgConfig::SSL Threads::Threads)

set(ASSET_ORDNER ${CMAKE_BINARY_DIR}/assets)
file(GLOB_RECURSE UI_DATEIEN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
# Rewritten only when the list changes, so a removed file rebuilds the table too.
file(CONFIGURE OUTPUT ${ASSET_ORDNER}/dateien.txt CONTENT "${UI_DATEIEN}\n")
add_custom_command(
  OUTPUT ${ASSET_ORDNER}/assets.bin ${ASSET_ORDNER}/assets.S ${ASSET_ORDNER}/assets_tabelle.cpp
  COMMAND einbetten ${CMAKE_SOURCE_DIR}/ui ${ASSET_ORDNER}
  DEPENDS einbetten ${UI_DATEIEN} ${ASSET_ORDNER}/dateien.txt
  COMMENT "Embedding the front end"
  VERBATIM)
# The assembler does not see the .incbin file as a dependency by itself.
set_source_files_properties(${ASSET_ORDNER}/assets.S PROPERTIES OBJECT_DEPENDS ${ASSET_ORDNER}/assets.bin)

file(GLOB HUELLE_QUELLEN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/huelle/*.cpp)
list(FILTER HUELLE_QUELLEN EXCLUDE REGEX "_windows\\.cpp$")
add_library(tarnwick_huelle STATIC ${HUELLE_QUELLEN} ${ASSET_ORDNER}/assets.S ${ASSET_ORDNER}/assets_tabelle.cpp)
target_compile_options(tarnwick_huelle PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TARNWICK_WARNUNGEN}>)
target_link_libraries(tarnwick_huelle PUBLIC tarnwick_kern PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::BROTLI)

# The shell's tests: tests/huelle/<name>_test.cpp, one program each.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB HUELLE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/huelle/*_test.cpp)
foreach(quelle ${HUELLE_TESTS})
  get_filename_component(name ${quelle} NAME_WE)
  add_executable(huelle_${name} ${quelle})
  target_compile_options(huelle_${name} PRIVATE ${TARNWICK_WARNUNGEN})
  target_link_libraries(huelle_${name} PRIVATE tarnwick_huelle testhilfe GTest::gtest_main)
  target_compile_definitions(huelle_${name} PRIVATE TARNWICK_ASSETS="${ASSET_ORDNER}")
  gtest_discover_tests(huelle_${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
endforeach()
