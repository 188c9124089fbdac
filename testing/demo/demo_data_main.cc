// Fills a sample installation for the demo: the settings name the product
// folder, and the folder gets what testing/demo/demo_installation.h lists.
// The key store must already be issued into the Windows folder (WINDIR).
//
//   pellmark-demo-data <product folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/folders.h"
#include "settlement/init_encryption.h"
#include "settlement/run_state.h"
#include "settlement/settings.h"
#include "testing/demo/demo_installation.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pellmark-demo-data <product folder>\n");
    return 2;
  }
  const std::string product = pellmark::WithTrailingSlash(std::filesystem::absolute(argv[1]).string());
  std::filesystem::create_directories(product);
  if (!pellmark::WriteIniSetting("Path", product)) {
    std::fprintf(stderr, "pellmark-demo-data: cannot write %s\n", pellmark::SettingsFilePath().c_str());
    return 1;
  }
  pellmark::RunState state;
  const std::string message = pellmark::InitEncryption(state);
  if (!message.empty()) {
    std::fprintf(stderr, "pellmark-demo-data: %s\n", message.c_str());
    return 1;
  }
  return pellmark::testing::WriteDemoInstallation(product, state.card_data()) ? 0 : 1;
}
