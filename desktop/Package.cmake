# The Debian package, built from the install rules: cpack -G DEB in the build
# folder writes condora_<version>_<arch>.deb. Its dependencies are the
# run-time libraries the programs link, as dpkg-shlibdeps finds them.

if(NOT WIN32)
  # Debian wants a copyright file and a compressed change log in the
  # package's documentation folder, and a compressed manual page.
  set(compressed)
  foreach(file changelog condora.1)
    set(plain ${PROJECT_BINARY_DIR}/desktop/${file})
    set(gz ${plain}.gz)
    configure_file(${PROJECT_SOURCE_DIR}/desktop/${file}.in ${plain} @ONLY)
    add_custom_command(OUTPUT ${gz}
      COMMAND gzip -n -9 -c ${plain} > ${gz}
      DEPENDS ${plain}
      COMMENT "Compressing ${file}")
    list(APPEND compressed ${gz})
  endforeach()
  add_custom_target(package_documents ALL DEPENDS ${compressed})
  install(FILES ${PROJECT_SOURCE_DIR}/desktop/copyright ${PROJECT_BINARY_DIR}/desktop/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_BINARY_DIR}/desktop/condora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME condora)
set(CPACK_PACKAGE_VENDOR "Condora")
set(CPACK_PACKAGE_CONTACT "Condora <contact@condora.fr>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "driving-aptitude test station")
set(description
  "Condora is the station at which a driving-licence candidate takes four timed\n"
  "psychomotor tests (reaction time, picture perception, two-hand coordination,\n"
  "contour tracking) and gets a verdict per test and a conclusion on fitness to\n"
  "drive light and heavy vehicles. The screens are in French.")
if(TARGET condora-console)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "driving-aptitude test station and examiner's console")
  list(APPEND description
    "\nThe examiner's console follows and drives a centre's stations, keeps every\n"
    "result in a database and prints the candidate's report.")
endif()
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${description})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.condora.fr/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's plug-ins the station loads at run time (the X11 platform, the JPEG
# reader, the audio back ends) come with the libraries shlibdeps names.
if(TARGET condora-console)
  # The console's database drivers are plug-ins, which shlibdeps cannot see:
  # SQLite for its own database, PostgreSQL for a centre's shared one.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
  # Qt's own dialogs (file, print, standard buttons) in French.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, qt6-translations-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
