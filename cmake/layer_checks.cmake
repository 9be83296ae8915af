# The layers' direction, checked by the build:
# - each layer linked alone: its whole archive and just the layers it
#   declares, so a call to a layer it does not link fails to link;
# - each header of a layer compiled alone with only that layer's include
#   roots, so a header no source of its layer includes cannot reach above
#   it either.
set(mirway_layers pc_core pc_models pc_host_process pc_host_line pc_host_console pc_launch
                  bbsdata door_io door_session lock)
add_custom_target(layer_checks ALL)
foreach(layer ${mirway_layers})
  add_executable(link_alone_${layer} ${CMAKE_CURRENT_LIST_DIR}/link_alone_main.cpp)
  target_link_libraries(link_alone_${layer} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>")
  set_target_properties(link_alone_${layer} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                        ${CMAKE_BINARY_DIR}/layer_checks)

  get_target_property(dir ${layer} MIRWAY_DIR)
  file(GLOB_RECURSE headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  set(units "")
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER ${header} unit)
    set(unit_file ${CMAKE_BINARY_DIR}/layer_checks/${layer}/${unit}.cpp)
    file(CONFIGURE OUTPUT ${unit_file} CONTENT "#include \"${header}\"\n")
    list(APPEND units ${unit_file})
  endforeach()
  if(units)
    add_library(headers_alone_${layer} OBJECT ${units})
    target_link_libraries(headers_alone_${layer} PRIVATE ${layer})
    add_dependencies(layer_checks headers_alone_${layer})
  endif()
  add_dependencies(layer_checks link_alone_${layer})
endforeach()
