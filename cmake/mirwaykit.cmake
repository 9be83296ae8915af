# The door kit as a library other doors link: the session and I/O kits and
# the stand-in PC, nothing of the lock. One set of objects serves the layers,
# the static library and the shared one: compiled position-independent and
# with hidden visibility, so that only what include/mirwaykit/ declares (its
# headers mark it default) is seen from outside.
set(mirwaykit_layers pc_core pc_models pc_host_process pc_host_line pc_host_console pc_launch
                     door_io door_session)
set(MIRWAYKIT_VERSION 0.1.0)
set(MIRWAYKIT_SOVERSION 0)

foreach(layer ${mirwaykit_layers})
  set_target_properties(${layer} PROPERTIES POSITION_INDEPENDENT_CODE ON
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # A public call made inside the kit is not one a door could replace: it
  # stays direct (and inlinable) in the shared library too.
  target_compile_options(${layer} PRIVATE -fno-semantic-interposition)
endforeach()
list(TRANSFORM mirwaykit_layers PREPEND "$<TARGET_OBJECTS:" OUTPUT_VARIABLE kit_objects)
list(TRANSFORM kit_objects APPEND ">")

# What the kit needs of the host, as link flags for a static link.
set(MIRWAYKIT_PRIVATE_LIBS telnet ncursesw tinfo)

# Static: the objects linked into one relocatable object whose hidden
# symbols are then made local, so a door's own names (a file_name, a Window,
# a key_pressed) never meet the kit's, as with the shared library.
set(kit_dir ${CMAKE_BINARY_DIR}/kit)
set(kit_object ${kit_dir}/mirwaykit.o)
add_custom_command(OUTPUT ${kit_object}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kit_dir}
  COMMAND ${CMAKE_LINKER} -r -o ${kit_object} ${kit_objects}
  COMMAND ${CMAKE_OBJCOPY} --localize-hidden ${kit_object}
  DEPENDS ${mirwaykit_layers}
  COMMAND_EXPAND_LISTS VERBATIM
  COMMENT "Linking the kit's objects into one, its internals local")
set_source_files_properties(${kit_object} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
add_library(mirwaykit STATIC ${kit_object})
set_target_properties(mirwaykit PROPERTIES LINKER_LANGUAGE CXX ARCHIVE_OUTPUT_DIRECTORY ${kit_dir})
# A door sees the public headers and nothing else.
target_include_directories(mirwaykit INTERFACE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(mirwaykit INTERFACE ${MIRWAYKIT_PRIVATE_LIBS})

# Shared, with a versioned SONAME.
add_library(mirwaykit_shared SHARED ${kit_objects})
set_target_properties(mirwaykit_shared PROPERTIES OUTPUT_NAME mirwaykit
                      VERSION ${MIRWAYKIT_VERSION} SOVERSION ${MIRWAYKIT_SOVERSION}
                      LIBRARY_OUTPUT_DIRECTORY ${kit_dir})
target_include_directories(mirwaykit_shared INTERFACE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(mirwaykit_shared PRIVATE PkgConfig::TELNET ${CURSES_LIBRARIES})
if(NOT MIRWAY_SANITIZE AND NOT MIRWAY_FUZZ)
  # Every symbol the kit needs is resolved by the libraries it names.
  target_link_options(mirwaykit_shared PRIVATE -Wl,--no-undefined)
endif()

# Each public header compiles alone, seeing only include/: as a door sees it.
file(GLOB kit_headers RELATIVE ${CMAKE_SOURCE_DIR}/include CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/include/mirwaykit/*.h)
set(units "")
foreach(header ${kit_headers})
  string(MAKE_C_IDENTIFIER ${header} unit)
  set(unit_file ${CMAKE_BINARY_DIR}/layer_checks/mirwaykit/${unit}.cpp)
  file(CONFIGURE OUTPUT ${unit_file} CONTENT "#include <${header}>\n")
  list(APPEND units ${unit_file})
endforeach()
add_library(headers_alone_mirwaykit OBJECT ${units})
target_include_directories(headers_alone_mirwaykit PRIVATE ${CMAKE_SOURCE_DIR}/include)

# The example door in the tree, seeing only the kit as a door sees it (the
# install test builds it again against an installed kit, both ways).
add_executable(bulletin_door ${CMAKE_SOURCE_DIR}/examples/doors/bulletin_door.cpp)
target_link_libraries(bulletin_door PRIVATE mirwaykit)
set_target_properties(bulletin_door PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/examples)
