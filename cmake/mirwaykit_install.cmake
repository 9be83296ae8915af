# Installing the kit in two components, as its Debian packages split it:
# mirwaykit_lib, the shared library (libmirwaykit0), and mirwaykit_dev,
# all a door is built with (libmirwaykit-dev): the headers, the static
# library, the shared library's link name, the pkg-config and CMake package
# files, the manual page mirwaykit(3) and the example door.
set(kit_lib_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/libmirwaykit${MIRWAYKIT_SOVERSION})
set(kit_dev_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/libmirwaykit-dev)
set(kit_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mirwaykit)

install(TARGETS mirwaykit_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT mirwaykit_lib NAMELINK_COMPONENT mirwaykit_dev)
install(TARGETS mirwaykit ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT mirwaykit_dev)
# Stripped as Debian strips a static library: its symbols stay.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libmirwaykit.a\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT mirwaykit_dev)
install(DIRECTORY include/mirwaykit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT mirwaykit_dev)

# pkg-config, written at install time when the prefix is final: mirwaykit
# for the shared library, mirwaykit-static for the static one (-lmirwaykit
# would take the shared one wherever both are installed).
list(TRANSFORM MIRWAYKIT_PRIVATE_LIBS PREPEND -l OUTPUT_VARIABLE kit_private_flags)
list(JOIN kit_private_flags " " kit_private_flags)
install(CODE "set(mirwaykit_pc \"${CMAKE_CURRENT_SOURCE_DIR}/cmake/mirwaykit.pc.in\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(MIRWAYKIT_VERSION \"${MIRWAYKIT_VERSION}\")
  set(mirwaykit_private_libs \"${kit_private_flags}\")" COMPONENT mirwaykit_dev)
install(CODE [[
  foreach(form shared static)
    if(form STREQUAL shared)
      set(MIRWAYKIT_PC_NAME mirwaykit)
      set(MIRWAYKIT_PC_LIBS "-L\${libdir} -lmirwaykit")
      set(MIRWAYKIT_PC_PRIVATE "Libs.private: ${mirwaykit_private_libs}")
    else()
      set(MIRWAYKIT_PC_NAME mirwaykit-static)
      set(MIRWAYKIT_PC_LIBS "-L\${libdir} -l:libmirwaykit.a ${mirwaykit_private_libs}")
      set(MIRWAYKIT_PC_PRIVATE "")
    endif()
    set(MIRWAYKIT_PC_FORM ${form})
    set(pc "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${MIRWAYKIT_PC_NAME}.pc")
    message(STATUS "Installing: $ENV{DESTDIR}${pc}")
    configure_file("${mirwaykit_pc}" "$ENV{DESTDIR}${pc}" @ONLY)
    file(CHMOD "$ENV{DESTDIR}${pc}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc}")
  endforeach()
]] COMPONENT mirwaykit_dev)

# CMake package: paths relative to where it lies, so any prefix holds.
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/mirwaykitConfig.cmake.in
  ${CMAKE_BINARY_DIR}/kit/mirwaykitConfig.cmake INSTALL_DESTINATION ${kit_cmake_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/mirwaykitConfigVersion.cmake
  VERSION ${MIRWAYKIT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/mirwaykitConfig.cmake
              ${CMAKE_BINARY_DIR}/kit/mirwaykitConfigVersion.cmake
        DESTINATION ${kit_cmake_dir} COMPONENT mirwaykit_dev)

install(FILES ${doc_out}/mirwaykit.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
        COMPONENT mirwaykit_dev)
install(FILES doc/copyright ${doc_out}/changelog.Debian.gz DESTINATION ${kit_lib_doc}
        COMPONENT mirwaykit_lib)
install(FILES doc/copyright ${doc_out}/changelog.Debian.gz DESTINATION ${kit_dev_doc}
        COMPONENT mirwaykit_dev)
install(FILES examples/doors/bulletin_door.cpp examples/doors/BULLETIN.TXT
              examples/doors/CMakeLists.txt examples/doors/Makefile examples/doors/README.md
        DESTINATION ${kit_dev_doc}/examples/doors COMPONENT mirwaykit_dev)
