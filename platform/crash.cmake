target_sources(veltrin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/crash_process_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crash_signals_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signal_interposition_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signal_stack_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thread_snapshot_posix.cpp
)
# The signal-installation functions of signal_interposition_posix.cpp must be in
# the dynamic symbol table of every executable that contains them, so that
# libraries, including those opened later, bind to them instead of the C
# library's.
target_link_options(veltrin_core INTERFACE
  "LINKER:--export-dynamic-symbol=sigaction,--export-dynamic-symbol=__sigaction"
  "LINKER:--export-dynamic-symbol=signal,--export-dynamic-symbol=ssignal"
  "LINKER:--export-dynamic-symbol=bsd_signal,--export-dynamic-symbol=sysv_signal"
  "LINKER:--export-dynamic-symbol=__sysv_signal,--export-dynamic-symbol=sigset"
)
