// vantorel-issue <windows_dir> [number of keys]
// Issues a fresh key store into <windows_dir>/system32 and configures its
// public key in <windows_dir>/CardData.ini. Prints no key material.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "keystore/key_store_issuer.h"
#include "platform/process_hardening.h"

int main(int argc, char** argv) {
  // The tool holds every private key of the store it issues.
  if (!pellmark::HardenProcess()) {
    std::fprintf(stderr, "vantorel-issue: the process could not be kept from writing its memory to disk\n");
    return 1;
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <windows_dir> [number of keys]\n", argv[0]);
    return 2;
  }
  int keys = argc == 3 ? std::atoi(argv[2]) : 3;
  if (keys < 1 || keys > 99999) {
    std::fprintf(stderr, "number of keys must be 1 to 99999\n");
    return 2;
  }
  std::string error;
  if (!pellmark::IssueKeyStore(argv[1], keys, &error)) {
    std::fprintf(stderr, "vantorel-issue: %s\n", error.c_str());
    return 1;
  }
  std::printf("issued %d keys into %s/system32\n", keys, argv[1]);
  return 0;
}
