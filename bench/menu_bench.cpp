// The protocol menus: the bytes one highlight move sends against the lower
// bound, and the time from a key to the end of the screen update it causes
// (the menu's key handling, its drawing and the presenter; the write to the
// terminal is left out, it is the terminal's).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/frame_bound.h"
#include "config/config_file.h"
#include "console/console.h"
#include "kit/screen_kit.h"
#include "os/dos_scripted.h"
#include "shell/shell.h"

namespace {

constexpr int kMoves = 20000;

void FillDownloadTable(tarv::ConfigRecord& config, int entries) {
  using namespace tarv;
  SetEditorDefaultColors(config);
  config.DownCount = static_cast<int16_t>(entries);
  for (int i = 1; i <= entries; ++i) {
    ProtocolEntry& e = config.DownloadProtocols[i];
    e.Name = "Protocol " + std::to_string(i);
    e.Kind = "S";
    e.CommandLine = "rz %1";
  }
  NormalizeConfig(config, ConfigVariant::kShell);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main() {
  using namespace tarv;
  bench::RecordingConsole console;
  ScriptedDos dos;
  AttachConsole(&console);
  AttachOs(&dos);
  shell::ShellProgram program;
  FillDownloadTable(program.config, 18);
  HideCursor();
  shell::DrawMainMenu(program.config);
  console.Present(Screen());  // the main menu is on the terminal before the menu opens

  for (int i = 0; i < kMoves; ++i)
    console.keys.push_back(i % 40 < 30 ? Key::Down.code() : Key::Up.code());
  console.keys.push_back(Key::Esc.code());
  shell::ShowProtocolMenu(program, shell::TransferDirection::kDownload);

  // frames[0]: the main menu; [1]: the box; [2..]: one move each.
  std::printf("Download menu with 18 entries, bytes sent (presenter vs lower bound)\n");
  bench::Report("the menu box over the main menu", console.frames[1].bound, console.frames[1].sent);
  bench::Report("Down, highlight moves one row", console.frames[2].bound, console.frames[2].sent);
  bench::Report("Down on the last entry, wraps to the first", console.frames[19].bound,
                console.frames[19].sent);
  size_t sent = 0;
  long bound = 0;
  std::vector<double> times;
  for (size_t i = 2; i < console.frames.size() && times.size() < kMoves; ++i) {
    sent += console.frames[i].sent;
    bound += console.frames[i].bound.Total();
    times.push_back(console.frames[i].key_to_update_ms);
  }
  std::printf("  %d moves: %zu bytes against a bound of %ld, ratio %.3f\n", kMoves, sent, bound,
              static_cast<double>(sent) / static_cast<double>(bound));
  std::printf("\nTime from a key to the end of the screen update (target below 0.2 ms)\n");
  std::printf("  median %.4f ms, 99th percentile %.4f ms, largest %.4f ms\n",
              Percentile(times, 0.5), Percentile(times, 0.99), Percentile(times, 1.0));
  AttachOs(nullptr);
  AttachConsole(nullptr);
  return 0;
}
