// What every program of the system sets about its own process at start,
// before it reads a setting or loads a key.
#ifndef PELLMARK_PLATFORM_PROCESS_HARDENING_H_
#define PELLMARK_PLATFORM_PROCESS_HARDENING_H_

namespace pellmark {

// Keeps secrets inside the process and lets limits fail writes instead of
// killing the program:
//  - no core file is ever written (RLIMIT_CORE 0, soft and hard) and the
//    process is not dumpable, so a crash collector or another process of the
//    same user cannot read its memory (keys, pass phrases, card numbers);
//  - SIGXFSZ is ignored, so a write past a file-size limit fails with an
//    error that the write's own path reports.
// True when every setting took effect. The settings hold for the rest of the
// process's life, and for the children it forks.
bool HardenProcess();

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_PROCESS_HARDENING_H_
