# The decoders' tables: at build time the Encoding Standard's index files become one blob that an
# assembler file pulls in with .incbin (see src/grundlage/kodierung_tabellen.hpp for its layout).
set(KODIERUNG_DATEN ${CMAKE_SOURCE_DIR}/werkzeuge/kodierungstabellen/whatwg)
set(KODIERUNG_ORDNER ${CMAKE_BINARY_DIR}/kodierung)

add_executable(kodierungstabellen ${CMAKE_SOURCE_DIR}/werkzeuge/kodierungstabellen/main.cpp)
target_include_directories(kodierungstabellen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kodierungstabellen PRIVATE ${TARNWICK_WARNUNGEN})

file(GLOB KODIERUNG_INDEXE CONFIGURE_DEPENDS ${KODIERUNG_DATEN}/index-*.txt)
add_custom_command(
  OUTPUT ${KODIERUNG_ORDNER}/kodierung_tabellen.bin ${KODIERUNG_ORDNER}/kodierung_tabellen.S
  COMMAND kodierungstabellen ${KODIERUNG_DATEN} ${KODIERUNG_ORDNER}
  DEPENDS kodierungstabellen ${KODIERUNG_INDEXE}
  COMMENT "Building the decoding tables"
  VERBATIM)
# The assembler does not see the .incbin file as a dependency by itself.
set_source_files_properties(${KODIERUNG_ORDNER}/kodierung_tabellen.S
  PROPERTIES OBJECT_DEPENDS ${KODIERUNG_ORDNER}/kodierung_tabellen.bin)
set(KODIERUNG_QUELLEN ${KODIERUNG_ORDNER}/kodierung_tabellen.S)
