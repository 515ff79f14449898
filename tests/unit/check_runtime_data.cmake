# The delivered skin matches the digest compiled into the program, the skin
# build is reproducible, and the four sounds are 8 kHz 16-bit mono WAV files.
file(MD5 "${LIB_DIR}/SkinQel.asz" DIGEST)
string(TOUPPER "${DIGEST}" DIGEST)
file(READ "${BUILD_INFO}" INFO)
string(FIND "${INFO}" "\"${DIGEST}\"" FOUND)
if(FOUND EQUAL -1)
  message(FATAL_ERROR "skin digest ${DIGEST} is not the compiled-in reference")
endif()

set(AGAIN "${LIB_DIR}/../SkinQel.again.asz")
execute_process(COMMAND "${RCC}" --binary --format-version 1 -o "${AGAIN}"
                        "${SOURCE_DIR}/Lib/skin/SkinQel.qrc" RESULT_VARIABLE RC)
file(MD5 "${AGAIN}" DIGEST_AGAIN)
string(TOUPPER "${DIGEST_AGAIN}" DIGEST_AGAIN)
file(REMOVE "${AGAIN}")
if(NOT RC EQUAL 0 OR NOT DIGEST_AGAIN STREQUAL DIGEST)
  message(FATAL_ERROR "skin build is not reproducible")
endif()

foreach(SOUND RingIn RingOut DTMF Beep)
  file(READ "${LIB_DIR}/${SOUND}.wav" HEADER LIMIT 44 HEX)
  # RIFF....WAVEfmt, PCM, mono, 8000 Hz, 16000 B/s, align 2, 16 bits
  string(SUBSTRING "${HEADER}" 0 8 RIFF)
  string(SUBSTRING "${HEADER}" 16 16 WAVEFMT)
  string(SUBSTRING "${HEADER}" 40 32 FORMAT)
  if(NOT RIFF STREQUAL "52494646" OR NOT WAVEFMT STREQUAL "57415645666d7420"
     OR NOT FORMAT STREQUAL "01000100401f0000803e000002001000")
    message(FATAL_ERROR "${SOUND}.wav is not 8 kHz 16-bit mono PCM: ${HEADER}")
  endif()
endforeach()
