# The sounds that ship with the program: data/sounds/qz_<name>.wav beside it, made at build time
# from short generated tones (one pitch per name, so each ringtone and message sound differs).
find_program(MIVORA_FFMPEG ffmpeg)
if(NOT MIVORA_FFMPEG)
  message(WARNING "ffmpeg not found: no sounds in data/sounds (rings and cues stay silent)")
  return()
endif()

set(mivora_sounds_dir ${MIVORA_BIN_DIR}/data/sounds)
set(mivora_ring_names atria acheron callisto dione ganymede girtab kuma luna nasqueron oberon
    phobos pyxis rasalas sedna solarium themos titania triton umbriel zeta)
set(mivora_msg_names ceres antimony argon ariel beryllium carme cobalt elara europa fluorine
    gallium helium iapetus io krypton rhea salacia tethys titan xenon)

set(mivora_sound_files "")
function(mivora_sound name expr seconds)
  set(out ${mivora_sounds_dir}/qz_${name}.wav)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${mivora_sounds_dir}
    COMMAND ${MIVORA_FFMPEG} -hide_banner -loglevel error -y -f lavfi
            -i "aevalsrc='${expr}':s=22050:d=${seconds}" -ac 1 -c:a pcm_s16le ${out}
    COMMENT "Sound qz_${name}.wav" VERBATIM)
  set(mivora_sound_files ${mivora_sound_files} ${out} PARENT_SCOPE)
endfunction()

set(i 0)
foreach(n IN LISTS mivora_ring_names)
  math(EXPR f "392 + ${i} * 23")
  math(EXPR g "${f} * 5 / 4")
  # Two tones, twice a second, then a pause: a ring that loops cleanly every two seconds.
  mivora_sound(ring_${n} "0.35*lt(mod(t,1),0.6)*lt(t,1.6)*sin(2*PI*(${f}+(${g}-${f})*gt(mod(t,0.3),0.15))*t)" 2)
  math(EXPR i "${i} + 1")
endforeach()
set(i 0)
foreach(n IN LISTS mivora_msg_names)
  math(EXPR f "660 + ${i} * 31")
  mivora_sound(msg_${n} "0.4*exp(-7*t)*sin(2*PI*${f}*t)" 0.45)
  math(EXPR i "${i} + 1")
endforeach()
mivora_sound(connect "0.35*exp(-4*t)*sin(2*PI*(520+400*gt(t,0.15))*t)" 0.45)
mivora_sound(hangup "0.35*exp(-4*t)*sin(2*PI*(620-220*gt(t,0.15))*t)" 0.45)

add_custom_target(mivora_sounds DEPENDS ${mivora_sound_files})
add_dependencies(mivora mivora_sounds)
