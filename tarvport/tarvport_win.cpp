// tarvport for Windows: puts a COM port on a protocol program's standard
// input and output and runs the program, so that programs that speak over
// their standard streams (Windows builds of sz, rz, sb, rb, sx, rx) can be
// named in a transfer template. The options, exit codes and messages are
// those of the POSIX tarvport.
//
//   tarvport [OPTION...] DEVICE SPEED PROGRAM [ARG...]
//
// DEVICE is COMn or \\.\COMn. It is opened for this program alone (no
// sharing), which is how Windows locks a port: a port another program has
// open is refused as busy. The handle goes to the program as its standard
// input and output; no cmd.exe is involved and every argument stays one
// argument, whatever blanks or quotes it holds.

#include <windows.h>
#undef DeleteFile
#undef ReplaceFile

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tarvport/device_names.h"
#include "tarvport/net_address.h"
#include "tarvport/port_options.h"
#include "win/errno_win.h"
#include "win/program_search_win.h"
#include "win/utf16_win.h"
#include "win/win_args.h"

namespace {

using namespace tarvport;  // the exit codes and the line settings
using Options = tarvport::PortOptions;

const tarvport::HelpParts kHelp = {
    "Opens DEVICE (a COM port: COM1, \\\\.\\COM12) and holds it for PROGRAM alone,\n"
    "makes it raw with blocking reads, sets SPEED unless it is 0, and runs PROGRAM\n"
    "with the port as its standard input and output. Standard error stays where it\n"
    "was, so the program's progress shows. A comm port number N is COMN, or the\n"
    "entry of the --ports file.\n",
    "While PROGRAM runs the port is open for it alone; a port that another program\n"
    "holds is refused.\n",
    "Exit codes: PROGRAM's own once it runs; otherwise 64 bad arguments, 66 device\n"
    "cannot be opened, 67 device is not a serial port, 68 device cannot be set up,\n"
    "69 list file cannot be read, 70 list file names no file, 71 DIR cannot be\n"
    "entered, 72 device is busy, 126 PROGRAM cannot be run, 127 PROGRAM not found;\n",
};

[[noreturn]] void Fail(int code, const std::string& message) {
  std::string line = "tarvport: " + message + "\n";
  // One write, so that the line is not torn apart by other output.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
  ExitProcess(static_cast<UINT>(code));
}

[[noreturn]] void Fail(const tarvport::PortError& error) { Fail(error.code, error.message); }

// The POSIX wording where there is one, so that messages read alike; the
// system's own text for the rest.
std::string Reason(DWORD win32_error) {
  const int err = tarv::ErrnoFromWin32(win32_error);
  return err != EIO || win32_error == ERROR_IO_DEVICE ? std::strerror(err)
                                                      : tarv::Win32ErrorText(win32_error);
}

// 0 keeps the port's speed; any other plain decimal number is tried, and
// the driver decides whether it takes it.
bool ParseSpeed(const std::string& text, DWORD* speed) {
  if (text.empty() || text.size() > 9) return false;
  DWORD value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<DWORD>(c - '0');
  }
  *speed = value;
  return true;
}

std::vector<std::string> ReadList(const std::string& path) {
  HANDLE file = CreateFileW(tarv::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    Fail(kExitListUnreadable, "cannot read list file " + path + ": " + Reason(GetLastError()));
  // A list is a file written beforehand, never a pipe or a device, whose
  // read could wait for ever.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    Fail(kExitListUnreadable, "cannot read list file " + path + ": not a regular file");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      DWORD error = GetLastError();
      CloseHandle(file);
      Fail(kExitListUnreadable, "cannot read list file " + path + ": " + Reason(error));
    }
    if (n == 0) break;
    text.append(buffer, n);
  }
  CloseHandle(file);
  auto names = tarvport::ListNames(text, path, ".\\");
  if (auto* error = std::get_if<tarvport::PortError>(&names)) Fail(*error);
  return std::get<std::vector<std::string>>(std::move(names));
}

// "COM5" and "com5" name the port through the device namespace, as every
// COM port above COM9 must be named.
std::wstring DevicePath(const std::string& device) {
  if (device.rfind("\\\\.\\", 0) == 0) return tarv::Widen(device);
  if (device.size() > 3 && (device[0] == 'C' || device[0] == 'c') &&
      (device[1] == 'O' || device[1] == 'o') && (device[2] == 'M' || device[2] == 'm') &&
      device.find_first_not_of("0123456789", 3) == std::string::npos)
    return L"\\\\.\\" + tarv::Widen(device);
  return tarv::Widen(device);
}

// The COM ports the system names, in number order: those the serial
// drivers list under HARDWARE\DEVICEMAP\SERIALCOMM, and those a DOS
// device name is given for.
std::vector<std::string> ComPorts() {
  std::vector<std::pair<int, std::string>> found;
  auto add = [&found](const std::string& name) {
    if (name.size() <= 3 || _strnicmp(name.c_str(), "COM", 3) != 0 ||
        name.find_first_not_of("0123456789", 3) != std::string::npos)
      return;
    const int number = std::atoi(name.c_str() + 3);
    for (const auto& port : found)
      if (port.first == number) return;
    found.emplace_back(number, "COM" + std::to_string(number));
  };
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
      ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      wchar_t value_name[256], data[256];
      DWORD name_size = 256, data_size = sizeof data, type = 0;
      if (RegEnumValueW(key, index, value_name, &name_size, nullptr, &type,
                        reinterpret_cast<BYTE*>(data), &data_size) != ERROR_SUCCESS)
        break;
      if (type == REG_SZ) add(tarv::Narrow(std::wstring(data, wcsnlen(data, 256))));
    }
    RegCloseKey(key);
  }
  for (int n = 1; n <= 256; ++n) {
    const std::string name = "COM" + std::to_string(n);
    wchar_t target[1024];
    if (QueryDosDeviceW(tarv::Widen(name).c_str(), target, 1024) > 0) add(name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> ports;
  for (auto& port : found) ports.push_back(port.second);
  return ports;
}

std::string ReadPortsText(const std::string& path) {
  HANDLE file = CreateFileW(tarv::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) {
    DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    Fail(kExitDeviceOpen,
         "cannot read ports file " + path + ": " +
             (file == INVALID_HANDLE_VALUE ? Reason(error) : "not a regular file"));
  }
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  // All of it, or none: a line cut where the reading stopped would name
  // another device.
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
    if (text.size() > static_cast<size_t>(tarvport::kMaxPortsFileBytes)) {
      CloseHandle(file);
      Fail(tarvport::PortsFileTooLarge(path));
    }
  }
  CloseHandle(file);
  return text;
}

// The ports file is read only when --ports names one: Windows keeps no
// user configuration folder of ours.
tarvport::PortsFile ReadPorts(const Options& options) {
  tarvport::PortsFile ports;
  if (!options.has_ports) return ports;
  ports.path = options.ports_file;
  auto entries = tarvport::ParsePortsFile(ReadPortsText(ports.path), ports.path);
  if (auto* error = std::get_if<tarvport::PortError>(&entries)) Fail(*error);
  ports.read = true;
  ports.entries = std::get<std::vector<tarvport::PortsEntry>>(std::move(entries));
  return ports;
}

tarvport::DeviceWorld WindowsWorld() {
  tarvport::DeviceWorld world;
  world.windows_paths = true;
  world.numbered = {"COM"};
  world.by_id.clear();
  world.present = ComPorts();
  return world;
}

// --devices: the COM ports, with the device behind each and the numbers
// the ports file gives them.
[[noreturn]] void ListDevices(const Options& options) {
  const tarvport::PortsFile ports = ReadPorts(options);
  const tarvport::DeviceWorld world = WindowsWorld();
  std::string out;
  for (const std::string& name : world.present) {
    tarvport::DeviceInfo info;
    info.path = name;
    wchar_t target[1024];
    if (QueryDosDeviceW(tarv::Widen(name).c_str(), target, 1024) > 0)
      info.driver = tarv::Narrow(target);
    for (const tarvport::PortsEntry& entry : ports.entries) {
      auto device = tarvport::ResolveDevice(std::to_string(entry.number), ports, world);
      if (const auto* path = std::get_if<std::string>(&device);
          path != nullptr && _stricmp(path->c_str(), name.c_str()) == 0)
        info.ports.push_back(entry.number);
    }
    out += tarvport::DescribeDevice(info) + "\n";
  }
  if (out.empty()) out = "no serial devices found\n";
  std::fputs(out.c_str(), stdout);
  std::exit(std::fflush(stdout) == 0 ? 0 : 1);
}

constexpr DWORD kQuietMs = 10;

// Which step failed, with the system's error for kRead and kSet.
struct PortSetup {
  SetupFault fault = SetupFault::kNone;
  DWORD error = 0;
};

// Raw: binary, the line settings, no character of the data acted on (no
// XON/XOFF unless asked for, no error or null characters), DTR on and no
// DSR sensitivity (a null-modem cable without it works). Reads block until
// at least one byte came and return soon after, much as VMIN 1 does.
// Every value is read back, given or not: a driver that cannot keep the
// defaults is refused as well.
PortSetup SetUpPort(HANDLE port, const LineSettings& line, DWORD speed) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) return {SetupFault::kRead, GetLastError()};
  if (speed != 0) dcb.BaudRate = speed;
  dcb.fBinary = TRUE;
  dcb.ByteSize = static_cast<BYTE>(line.bits);
  dcb.Parity = line.parity == Parity::kEven  ? EVENPARITY
               : line.parity == Parity::kOdd ? ODDPARITY
                                             : NOPARITY;
  dcb.fParity = line.parity != Parity::kNone;
  dcb.StopBits = line.stop == 2 ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fOutX = dcb.fInX = line.flow == Flow::kXonXoff;
  if (line.flow == Flow::kRtsCts) {
    dcb.fOutxCtsFlow = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  } else if (line.flow != Flow::kAsThePortHasIt) {
    dcb.fOutxCtsFlow = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
  }
  if (!SetCommState(port, &dcb)) {
    DWORD error = GetLastError();
    if (speed != 0 && error == ERROR_INVALID_PARAMETER) return {SetupFault::kSpeed, 0};
    return {SetupFault::kSet, error};
  }
  // What the driver kept, so that a value it refused is not passed over.
  DCB now{};
  now.DCBlength = sizeof now;
  if (!GetCommState(port, &now)) return {SetupFault::kRead, GetLastError()};
  if (speed != 0 && now.BaudRate != speed) return {SetupFault::kSpeed, 0};
  if (now.ByteSize != dcb.ByteSize) return {SetupFault::kNotBits, 0};
  if (now.Parity != dcb.Parity) return {SetupFault::kNotParity, 0};
  if (now.StopBits != dcb.StopBits) return {SetupFault::kNotStop, 0};
  if (line.flow != Flow::kAsThePortHasIt &&
      (now.fOutxCtsFlow != dcb.fOutxCtsFlow || now.fOutX != dcb.fOutX || now.fInX != dcb.fInX))
    return {SetupFault::kNotFlow, 0};

  COMMTIMEOUTS timeouts{};
  // No total timeout: a read waits for its first byte as long as it takes,
  // then ends once the line is quiet for a moment or the buffer is full.
  timeouts.ReadIntervalTimeout = kQuietMs;
  if (!SetCommTimeouts(port, &timeouts)) return {SetupFault::kSet, GetLastError()};
  return {};
}

// Ctrl+C and Ctrl+Break are the program's: it ends on them, and tarvport
// then ends as the program did.
BOOL WINAPI WaitForTheProgram(DWORD type) {
  return type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
}

// The network ports (tcp:, telnet:, rfc2217:) are the POSIX tarvport's
// alone: said in one line rather than looked for as a COM port.
void RefuseNetworkPort(const std::string& given, const std::vector<tarvport::PortsEntry>& ports) {
  std::string name = tarvport::IsNetworkDevice(given) ? given : std::string();
  if (name.empty() && tarvport::IsPortNumber(given))
    for (const tarvport::PortsEntry& entry : ports)
      if (entry.number == std::stoi(given) && tarvport::IsNetworkDevice(entry.device))
        name = entry.device;
  if (!name.empty())
    Fail(kExitDeviceOpen, "network port " + name +
                              ": tarvport.exe reaches COM ports only; give the server's port a "
                              "virtual COM port, or run tarvport on Linux");
}

// The device opened for this program alone (no sharing: the port is its
// and its child's). With --wait a port that is not there yet is tried
// again until the time is up, and the wait is told once.
struct OpenedPort {
  std::string device;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

void TellWaiting(const Options& options) {
  const std::string line = "tarvport: waiting up to " + std::to_string(options.wait_seconds) +
                           (options.wait_seconds == 1 ? " second" : " seconds") + " for " +
                           options.device + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

OpenedPort OpenPort(const Options& options) {
  SetErrorMode(SEM_FAILCRITICALERRORS);
  const tarvport::PortsFile ports = ReadPorts(options);
  RefuseNetworkPort(options.device, ports.entries);
  const ULONGLONG start = GetTickCount64();
  bool told = false;
  for (;;) {
    tarvport::PortError error;
    auto resolved = tarvport::ResolveDevice(options.device, ports, WindowsWorld());
    if (auto* found = std::get_if<std::string>(&resolved)) {
      const std::string& device = *found;
      HANDLE port = CreateFileW(DevicePath(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr);
      if (port != INVALID_HANDLE_VALUE) return {device, port};
      DWORD why = GetLastError();
      if (why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION)
        Fail(kExitBusy, device + " is busy: another program holds it");
      error = tarvport::CannotOpen(options.device, device, Reason(why),
                                   why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND,
                                   ports, WindowsWorld());
      if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) Fail(error);
    } else {
      error = std::get<tarvport::PortError>(resolved);
    }
    if (GetTickCount64() - start >= static_cast<ULONGLONG>(options.wait_seconds) * 1000)
      Fail(error);
    if (!told) {
      TellWaiting(options);
      told = true;
    }
    Sleep(100);
  }
}

// A serial port, set up as asked; what it received before is dropped
// unless it is to be kept: it belongs to an earlier transfer.
void PreparePort(const OpenedPort& port, const Options& options, DWORD speed) {
  DCB probe{};
  probe.DCBlength = sizeof probe;
  if (GetFileType(port.handle) != FILE_TYPE_CHAR || !GetCommState(port.handle, &probe))
    Fail(kExitNotTerminal, port.device + " is not a serial port");
  PortSetup setup = SetUpPort(port.handle, options.line, speed);
  if (setup.fault != SetupFault::kNone)
    Fail(SetupError(setup.fault, port.device, options.speed, options.line, Reason(setup.error)));
  if (!options.keep_input) PurgeComm(port.handle, PURGE_RXCLEAR);
}

// The program's command line: its arguments, then the list file's names.
std::string ProgramCommandLine(const Options& options, const std::vector<std::string>& names) {
  std::vector<std::string> program_args(options.command.begin() + 1, options.command.end());
  program_args.insert(program_args.end(), names.begin(), names.end());
  std::string line;
  if (!tarv::BuildWindowsCommandLine(options.command[0], program_args, &line))
    Fail(kExitCannotExecute, "cannot run " + options.command[0] + ": " + std::strerror(EINVAL));
  return line;
}

// Runs `program` with the port as its standard input and output and
// tarvport's standard error as its own; its exit code.
int RunOnPort(const Options& options, const std::string& program, const std::string& line,
              HANDLE port) {
  SetHandleInformation(port, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE)
    SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = port;
  si.hStdOutput = port;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::wstring application = tarv::Widen(program);
  std::wstring command = tarv::Widen(line);
  SetConsoleCtrlHandler(WaitForTheProgram, TRUE);
  if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &si, &pi)) {
    DWORD error = GetLastError();
    Fail(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kExitNotFound
                                                                        : kExitCannotExecute,
         "cannot run " + options.command[0] + ": " + Reason(error));
  }
  CloseHandle(pi.hThread);
  WaitForSingleObject(pi.hProcess, INFINITE);
  // The program's last bytes leave the port before it closes.
  FlushFileBuffers(port);
  CloseHandle(port);
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) code = kExitCannotExecute;
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace

// Of exceptions only std::bad_alloc can leave main, and the abort it ends
// in is the right end for a program that cannot allocate a few strings.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  std::vector<std::string> args = tarv::CommandLineArguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  auto parsed = tarvport::ReadCommandLine(args, kHelp);
  if (auto* error = std::get_if<tarvport::PortError>(&parsed)) Fail(*error);
  if (auto* answer = std::get_if<tarvport::PortAnswer>(&parsed)) {
    std::fputs(answer->text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const Options& options = std::get<Options>(parsed);
  if (options.show == Options::Show::kDevices) ListDevices(options);
  // The paced text mode needs a loop that reads and writes the port at once;
  // on Windows it is refused before the port is touched.
  if (options.text.active())
    Fail(kExitUsage,
         "--send-text is not available on Windows; send the text with a terminal "
         "program that paces it");

  DWORD speed = 0;
  if (!ParseSpeed(options.speed, &speed)) Fail(kExitSpeed, "unsupported speed " + options.speed);
  std::vector<std::string> names;
  if (options.has_list) names = ReadList(options.list_file);
  std::string program;
  const int find_error = tarv::FindWindowsProgram(options.command[0], &program);

  const OpenedPort port = OpenPort(options);
  PreparePort(port, options, speed);
  // Last, so that DEVICE and FILE are found where the caller meant them.
  if (options.has_directory && !SetCurrentDirectoryW(tarv::Widen(options.directory).c_str()))
    Fail(kExitDirectory,
         "cannot change to directory " + options.directory + ": " + Reason(GetLastError()));
  if (find_error != 0)
    Fail(find_error == ENOENT ? kExitNotFound : kExitCannotExecute,
         "cannot run " + options.command[0] + ": " + std::strerror(find_error));
  return RunOnPort(options, program, ProgramCommandLine(options, names), port.handle);
}
