# cmake -DSOURCE=skin-folder -DFONTS="a.ttf;b.ttf" -DDESTINATIONS="dir;dir" -P AssembleSkin.cmake:
# each destination becomes a fresh copy of the skin's Scripts and Images with the fonts in Fonts.
foreach(destination ${DESTINATIONS})
  file(REMOVE_RECURSE ${destination})
  file(MAKE_DIRECTORY ${destination}/Fonts)
  file(COPY ${SOURCE}/Scripts ${SOURCE}/Images DESTINATION ${destination})
  foreach(font ${FONTS})
    if(NOT EXISTS ${font})
      message(FATAL_ERROR "skin font ${font} is missing: scripts/deps.sh installs fonts-dejavu-core")
    endif()
    file(COPY ${font} DESTINATION ${destination}/Fonts)
  endforeach()
endforeach()
