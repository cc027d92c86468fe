/*
 * Sets up the console and OS services around a program's run, turns its exceptions into an exit
 * code and a report, and prints that report, or else the program's note, after the console is
 * gone.
 */
#include "program/program_main.h"

#include <cstdio>
#include <exception>

#include "console/console.h"
#include "os/os.h"
#include "program/platform.h"

namespace tarv {

int RunGuarded(const char* name, const std::function<int()>& run, std::string* report) {
  int code = 0;
  // Emptied first, so that a report still empty afterwards means `run` returned normally.
  report->clear();
  try {
    code = run();
  } catch (const FatalReport& fatal) {
    code = fatal.code;
    *report = std::string(name) + ": " + fatal.report;
  } catch (const std::exception& e) {
    code = 70;
    *report = std::string(name) + ": internal error: " + e.what();
  }
  return code;
}

int RunProgramMain(const char* name, const std::vector<std::string>& args,
                   const std::function<int(std::string& note)>& run,
                   const PlatformStreams& streams) {
  std::string error;
  auto console = OpenPlatformConsole(&error, streams);
  if (!console) {
    std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return 1;
  }
  // The console must exist by now, as its overlay is handed to the OS services.
  auto dos = MakePlatformOs(args.empty() ? std::string() : args[0], streams, console->Overlay());
  AttachConsole(console.get());
  AttachOs(dos.get());
  std::string report, note;
  int code = RunGuarded(
      name, [&] { return run(note); }, &report);
  // Before the messages below, since standard error may be the very terminal the console draws on.
  console->Shutdown(Screen());
  console.reset();
  if (!report.empty())
    std::fprintf(stderr, "%s\n", report.c_str());
  else if (!note.empty())
    std::fprintf(stderr, "%s: %s\n", name, note.c_str());
  return code;
}

}  // namespace tarv
