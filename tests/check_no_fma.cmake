# The shipped binary contains no fused multiply-add: every product is
# rounded before it is added, so values are the same bits on every
# processor. Disassembles BINARY with OBJDUMP and fails on any FMA
# instruction of x86-64 (FMA3/FMA4) or aarch64 (scalar, NEON or SVE).
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${BINARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${BINARY}: ${err}")
endif()
string(LENGTH "${listing}" length)
if(length LESS 100)
  message(FATAL_ERROR "no disassembly of ${BINARY}")
endif()
# x86-64: vfmadd*, vfmsub*, vfnmadd*, vfnmsub* (vfmaddsub*, vfmsubadd* with them).
# aarch64: fmadd, fmsub, fnmadd, fnmsub, fmla, fmls (fmlal/fmlsl too) and SVE's fmad, fmsb, fnmad, fnmsb, fnmla, fnmls.
set(fma "\t(vfn?m(add|sub)[a-z0-9]*|fn?m(add|sub|ad|sb)|fml[as][a-z0-9]*|fnml[as])[ \t.\n]")
string(REGEX MATCHALL "[^\n]*${fma}[^\n]*" found "${listing}")
list(LENGTH found count)
if(count GREATER 0)
  list(SUBLIST found 0 10 first)
  list(JOIN first "\n" first)
  message(FATAL_ERROR "${count} fused multiply-add instructions in ${BINARY}, among them:\n${first}")
endif()
message(STATUS "no fused multiply-add in ${BINARY}")
