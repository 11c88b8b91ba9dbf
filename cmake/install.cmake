# What `cmake --install` puts under the prefix:
#   bin/sheaf                       a link to the program in its own folder
#   libexec/sheaf/                  the program with what it reads beside it:
#                                   the help document and the writer's resources
#   lib/libpdw.so (.so.0, .so.0.1)  the writer library, shared (with the platform
#   lib/libpdw.a,                   layer inside) and static (the platform layer
#   lib/libsheaf_platform.a         in an archive of its own), and its public
#   include/sheaf/writer/pdw.h      headers, included as "writer/pdw.h" as in
#   (and pdw_keywords.h beside it)  this tree
#   share/sheaf/sheaf.res           the writer's resource configuration, where
#                                   the library looks for it last
#   lib/pkgconfig/pdw.pc            how to compile and link against them
# The program finds its companions through its own file's real path, so the
# link in bin/ may be called from anywhere. The library knows the folder of
# sheaf.res from the prefix given when the build was configured
# (CMAKE_INSTALL_PREFIX).
set(SHEAF_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/sheaf)

if(TARGET sheaf)
  install(TARGETS sheaf RUNTIME DESTINATION ${SHEAF_PROGRAM_DIR})
  install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/docs/Command line.txt"
                ${CMAKE_BINARY_DIR}/sheaf.res
          DESTINATION ${SHEAF_PROGRAM_DIR})
  install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(MAKE_DIRECTORY \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
    file(RELATIVE_PATH target \"\${prefix}/${CMAKE_INSTALL_BINDIR}\"
         \"\${prefix}/${SHEAF_PROGRAM_DIR}/sheaf\")
    message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_BINDIR}/sheaf -> \${target}\")
    file(CREATE_LINK \"\${target}\" \"\${prefix}/${CMAKE_INSTALL_BINDIR}/sheaf\" SYMBOLIC)")
endif()

# The writer uses the platform layer; both archives are installed.
install(TARGETS pdw sheaf_platform ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS pdw_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_BINARY_DIR}/sheaf.res DESTINATION ${SHEAF_DATA_DIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/writer/pdw.h ${CMAKE_CURRENT_SOURCE_DIR}/writer/pdw_keywords.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/sheaf/writer)
# pdw.pc names the prefix given at install time (cmake --install --prefix).
# A static link names every library the archives need, those of the
# writer's own dependencies before the C++ library that some of them need too.
pkg_check_modules(PDW_DEPENDENCIES QUIET zlib libpng libtiff-4 fontconfig)
set(PDW_STATIC_LIBS ${PDW_DEPENDENCIES_STATIC_LDFLAGS})
list(FILTER PDW_STATIC_LIBS EXCLUDE REGEX "^-L/usr/lib")  # the linker's own folders
list(JOIN PDW_STATIC_LIBS " " PDW_STATIC_LIBS)
install(CODE "
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(CMAKE_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(PDW_STATIC_LIBS \"${PDW_STATIC_LIBS}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/pdw.pc\")
  message(STATUS \"Installing: \${pc}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/pdw.pc.in\" \"\${pc}\" @ONLY)")
