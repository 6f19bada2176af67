# The app shell on GTK 3 and WebKitGTK 4.1, the embedded front end and the shell's tests.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# The embedder runs at build time: ui/ becomes a Brotli blob pulled in with .incbin and a
# table of keys and script digests.
add_executable(einbetten ${CMAKE_SOURCE_DIR}/werkzeuge/einbetten/main.cpp)
target_compile_options(einbetten PRIVATE ${TARNWICK_WARNUNGEN})
target_link_libraries(einbetten PRIVATE PkgConfig::BROTLI PkgConfig::SSL Threads::Threads)

# The front end's modules become ui/app.js, bundled by esbuild, before the page is embedded.
# The bundle is not committed: every build makes it from the modules.
find_program(NODE node REQUIRED)
file(GLOB_RECURSE SEITE_QUELLEN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/oberflaeche/*.js)
set(SEITE_APP ${CMAKE_SOURCE_DIR}/ui/app.js)
add_custom_command(
  OUTPUT ${SEITE_APP}
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/werkzeuge/seite-buendeln.mjs ${SEITE_APP}
  DEPENDS ${SEITE_QUELLEN} ${CMAKE_SOURCE_DIR}/werkzeuge/seite-buendeln.mjs
          ${CMAKE_SOURCE_DIR}/package-lock.json
  COMMENT "Bundling the front end"
  VERBATIM)

set(ASSET_ORDNER ${CMAKE_BINARY_DIR}/assets)
file(GLOB_RECURSE UI_DATEIEN CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
list(FILTER UI_DATEIEN EXCLUDE REGEX "/ui/app\\.js$")
list(APPEND UI_DATEIEN ${SEITE_APP})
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

set(HUELLE_QUELLEN assets.cpp bruecke.cpp fensterregeln.cpp konfiguration.cpp minisign.cpp testbefehle.cpp)
list(APPEND HUELLE_QUELLEN einzelinstanz_linux.cpp erstes_bild_gtk.cpp huelle_gtk.cpp ordnerdialog_gtk.cpp
     systemmenue_gtk.cpp)
list(TRANSFORM HUELLE_QUELLEN PREPEND ${CMAKE_SOURCE_DIR}/src/huelle/)
add_library(tarnwick_huelle STATIC ${HUELLE_QUELLEN} ${ASSET_ORDNER}/assets.S ${ASSET_ORDNER}/assets_tabelle.cpp)
tarnwick_ziel(tarnwick_huelle)
target_link_libraries(tarnwick_huelle PUBLIC tarnwick_programm PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::BROTLI)

# The shell's tests live in tests/huelle (see tests/CMakeLists.txt).

# The start-up benchmark: the launcher against a bare WebKitGTK window (bench/start).
add_executable(start_nacktes_fenster ${CMAKE_SOURCE_DIR}/bench/start/nacktes_fenster.cpp)
target_include_directories(start_nacktes_fenster PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(start_nacktes_fenster PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
add_executable(bench_start ${CMAKE_SOURCE_DIR}/bench/start/start.cpp)
target_compile_options(bench_start PRIVATE ${TARNWICK_WARNUNGEN})
add_dependencies(bench_start tarnwick-launcher start_nacktes_fenster)
