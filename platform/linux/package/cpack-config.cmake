# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE): the package holds the
# install components listed for its generator in CPACK_HALO_COMPONENTS_<generator>, the
# default one and its own (the udev rule and the licence where its systems keep them).
if(DEFINED CPACK_HALO_COMPONENTS_${CPACK_GENERATOR})
  set(CPACK_INSTALL_CMAKE_PROJECTS "")
  foreach(component IN LISTS CPACK_HALO_COMPONENTS_${CPACK_GENERATOR})
    list(APPEND CPACK_INSTALL_CMAKE_PROJECTS
      "${CPACK_HALO_BUILD_DIR}" "${CPACK_PACKAGE_NAME}" "${component}" "/")
  endforeach()
endif()
