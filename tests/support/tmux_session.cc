/*
 * Runs a program in a detached tmux server of its own, so a test can type keys, read the screen
 * and check what state the terminal is left in. The constructor writes a shell script that runs
 * the program, and starts recording the pane before it lets the script go on. From then on the
 * script and this class talk through small files in the session's directory: go, pid, stopped,
 * resume and status. Screen reads and keys go through tmux commands, and the waiting methods poll
 * until a condition holds or throw at their time limit.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;
// Pause between two looks at a file or the screen in the waiting loops.
constexpr auto kPoll = std::chrono::milliseconds(20);

// Makes one shell word of any text. A single quote closes the quoted part, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string Quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

struct Result {
  int status = -1;
  std::string out;
};

// Runs a program with its output captured, standard input from /dev/null.
Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened for both directions because it serves as standard input and as standard error.
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(pipe_fds[1], 1);
    dup2(null_fd, 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // Runs in the child, so the test's own environment stays as it is. putenv keeps the pointer,
    // and env lives until the exec.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    // With TMUX set, as when the tests run inside tmux, tmux would refuse to nest a session.
    unsetenv("TMUX");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent has to close its copy of the write end, or the read loop would never see the end of
  // the output.
  close(pipe_fds[1]);
  Result result;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  // The output is drained first, so a child with much to say cannot hang on a full pipe while we
  // wait for it.
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that is not there reads as empty, which Pid takes to mean that the program has not
  // started yet.
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// A newline at the very end adds no empty line, but empty lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The parameter of the last DECSCUSR sequence («ESC [ n SP q») in `bytes`,
// or -1 when there is none.
int LastCursorStyle(const std::string& bytes) {
  int style = -1;
  for (std::size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
    std::size_t j = i + 2;
    int n = 0;
    bool digits = false;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') {
      n = n * 10 + (bytes[j++] - '0');
      digits = true;
    }
    // "ESC [ 4 SP q" gives 4, and the form without a digit gives 0. Later sequences overwrite
    // earlier ones, so the last one counts.
    if (j + 1 < bytes.size() && bytes[j] == ' ' && bytes[j + 1] == 'q') style = digits ? n : 0;
  }
  return style;
}

// The DOS colour of a terminal colour index (0-15).
int DosColor(int ansi) {
  static constexpr int kDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Indexes above 15 have no DOS counterpart and come back unchanged.
  if (ansi < 0 || ansi > 15) return ansi;
  // The low three bits go through the table and the bright bit is kept: 1 becomes 4, and 9 becomes
  // 12.
  return kDos[ansi & 7] + (ansi & 8);
}

// Every cell's colours of a capture with escape sequences: the attributes
// carry on from cell to cell and from row to row until they change.
std::vector<std::vector<CellColors>> ParseColors(const std::string& screen) {
  std::vector<std::vector<CellColors>> rows(1);
  CellColors now;
  for (std::size_t i = 0; i < screen.size();) {
    const unsigned char c = static_cast<unsigned char>(screen[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < screen.size() && screen[i + 1] == '[') {
      // The first of these letters ends the sequence. Only 'm' carries colours; the others are
      // skipped whole.
      std::size_t end = screen.find_first_of("ABCDEFGHJKSTfmhlnsu", i + 2);
      // A sequence cut off at the end of the capture ends the parse with the cells found so far.
      if (end == std::string::npos) break;
      if (screen[end] == 'm') {
        std::vector<int> params;
        std::istringstream in(screen.substr(i + 2, end - i - 2));
        std::string piece;
        while (std::getline(in, piece, ';')) params.push_back(piece.empty() ? 0 : std::stoi(piece));
        // "ESC [ m" without parameters means the same as parameter 0, a reset.
        if (params.empty()) params.push_back(0);
        for (std::size_t k = 0; k < params.size(); ++k) {
          const int p = params[k];
          if (p == 0) now = CellColors{};
          else if (p == 1) now.bold = true;
          else if (p == 22) now.bold = false;
          else if (p >= 30 && p <= 37) now.fg = DosColor(p - 30);
          else if (p >= 90 && p <= 97) now.fg = DosColor(p - 90 + 8);
          else if (p == 39) now.fg = -1;
          else if (p >= 40 && p <= 47) now.bg = DosColor(p - 40);
          else if (p >= 100 && p <= 107) now.bg = DosColor(p - 100 + 8);
          else if (p == 49) now.bg = -1;
          else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (p == 38 ? now.fg : now.bg) = DosColor(params[k + 2]);
            // Steps over the 5 and the index. In "38;5;1" the 1 would otherwise be read as bold.
            k += 2;
          }
        }
      }
      i = end + 1;
    } else if (c == 0x1b) {
      i += 2;
    } else if (c < 0x20) {
      ++i;  // SO and SI of the line-drawing set
    } else {
      rows.back().push_back(now);
      // One cell per character, whatever its length in UTF-8.
      ++i;
      while (i < screen.size() && (static_cast<unsigned char>(screen[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return rows;
}

}  // namespace

bool TmuxSession::Available() {
  // The static makes tmux run once per process, however often this is asked.
  static const bool available = Run({"tmux", "-V"}).status == 0;
  return available;
}

TmuxSession::TmuxSession(std::vector<std::string> command, TmuxOptions options) {
  static std::atomic<int> counter{0};
  // The process id keeps test binaries that run side by side apart, and the counter keeps sessions
  // within one process apart.
  socket_ = "tk" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::string pattern = (std::filesystem::temp_directory_path() / "tillkeep-tmux-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  const std::string d = Quote(dir_.string());
  const std::filesystem::path cwd =
      options.directory.empty() ? std::filesystem::current_path() : options.directory;

  // The LC_ variables take precedence over LANG, so they are removed for options.lang to count.
  std::string program = "env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES LANG=" + Quote(options.lang);
  for (const std::string& e : options.env) program += " " + Quote(e);
  for (const std::string& a : command) program += " " + Quote(a);
  if (options.ignore_hangup) {
    // The job-control shell gives up once the terminal is gone, so a shell
    // of the program's own notes how it ended.
    program = "sh -c '\"$@\"; s=$?; echo $s > \"$0/status.tmp\"; mv \"$0/status.tmp\" \"$0/status\"; "
              "exit $s' " + d + " " + program;
  }

  // The script waits for go, saves the terminal modes, runs the program and reports its status. A
  // shell reports a job stopped by signal n as 128 + n, so 147 to 150 are the Linux stop signals
  // 19 to 22; the loop then waits for resume and brings the job back with fg. stty.after is
  // written before status gets its final name, so whoever sees status can also read the modes. The
  // exec keeps the process id, so the noted id is also that of the job's process group.
  std::ofstream script(dir_ / "run.sh");
  script << "#!/bin/sh\n"
         << "D=" << d << "\n"
         << "while [ ! -e \"$D/go\" ]; do sleep 0.01; done\n"
         << (options.ignore_hangup ? "trap '' HUP\n" : "")
         << "stty -g > \"$D/stty.before\"\n"
         << "cd " << Quote(cwd.string()) << " || exit 1\n"
         // Job control, as in a sysop's shell: the program runs in a process
         // group of its own that a stop signal really stops, and a stopped
         // program is continued in the foreground once the test asks.
         << "set -m\n"
         // The inner shell notes its process id and becomes the program.
         << "sh -c 'echo $$ > \"$0/pid.tmp\" && mv \"$0/pid.tmp\" \"$0/pid\" && exec \"$@\"' \"$D\" "
         << program << "\n"
         << "status=$?\n"
         << "while [ $status -ge 147 ] && [ $status -le 150 ]; do\n"
         << "  touch \"$D/stopped\"\n"
         << "  while [ ! -e \"$D/resume\" ]; do sleep 0.01; done\n"
         << "  rm -f \"$D/resume\" \"$D/stopped\"\n"
         << "  fg >/dev/null 2>&1\n"
         << "  status=$?\n"
         << "done\n"
         << "echo $status > \"$D/status.tmp\"\n"
         << "stty -g > \"$D/stty.after\"\n"
         << "mv \"$D/status.tmp\" \"$D/status\"\n"
         // The pane stays for the test to read, unless its terminal is gone.
         << "stty -g > /dev/null 2>&1 && exec sleep 100000\n";
  // Flushes the script to disk before tmux starts a shell on it.
  script.close();

  std::ofstream conf(dir_ / "tmux.conf");
  // A configuration given with -f takes the place of the user's own, so personal settings do not
  // reach the tests.
  conf << "set -g default-terminal " << Quote(options.term) << "\n"
       << "set -g status off\n"
       << "set -g escape-time 0\n"
       << "set -g history-limit 200\n";
  conf.close();

  // The first command on this socket starts the server, so this is where the configuration file
  // has to be named.
  Tmux({"-f", (dir_ / "tmux.conf").string(), "new-session", "-d", "-s", "t", "-x",
        std::to_string(options.width), "-y", std::to_string(options.height), "sh",
        (dir_ / "run.sh").string()});
  started_ = true;
  // The shell creates the output file as it opens it for cat, so its existence shows that the
  // recording is ready. The script is still waiting for go, so the program has written nothing
  // yet.
  Tmux({"pipe-pane", "-t", "t", "-O", "cat >> " + Quote((dir_ / "output").string())});
  // Give the recording a moment to open before the program writes.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  // After five seconds the session goes on even without the file.
  while (!std::filesystem::exists(dir_ / "output") && Clock::now() < deadline)
    std::this_thread::sleep_for(kPoll);
  // Creating the file is the whole message; it stays empty.
  std::ofstream(dir_ / "go").close();
}

TmuxSession::~TmuxSession() {
  // A program that outlived its test (a failed one) goes with its job.
  if (started_ && !Exited()) {
    const std::string pid = Trim(File("pid"));
    // A negative id sends the signal to the whole process group, so children of the program in
    // that group end too.
    if (!pid.empty()) kill(-std::stoi(pid), SIGKILL);
  }
  // Unchecked, because after HangUp the server may already be gone.
  if (started_) Tmux({"kill-server"}, false);
  std::error_code ec;
  // Comes last, because the directory holds the pid file read above and the server's socket.
  std::filesystem::remove_all(dir_, ec);
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args, bool check) {
  std::vector<std::string> argv{"tmux", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  // Puts the socket below the session's own directory, so even an equal socket name elsewhere
  // would be a different server.
  Result r = Run(argv, {"TMUX_TMPDIR=" + dir_.string()});
  if (check && r.status != 0) {
    std::string line;
    for (const std::string& a : args) line += " " + a;
    throw std::runtime_error("tmux" + line + " failed with status " + std::to_string(r.status));
  }
  return r.out;
}

std::string TmuxSession::File(const char* name) { return ReadWhole(dir_ / name); }

void TmuxSession::Type(std::string_view text) {
  // With -l the text is sent letter by letter, so "Enter" types five characters instead of
  // pressing the key. The -- lets a text begin with a dash.
  Tmux({"send-keys", "-t", "t", "-l", "--", std::string(text)});
}

void TmuxSession::Press(std::string_view key_names) {
  std::vector<std::string> args{"send-keys", "-t", "t"};
  // Splits at blanks: "Down Down Enter" sends three keys in one command.
  std::istringstream in{std::string(key_names)};
  std::string name;
  while (in >> name) args.push_back(name);
  Tmux(args);
}

std::vector<std::string> TmuxSession::Rows() {
  // -N keeps the blanks at the end of each row, so positions up to the right edge can be compared.
  return Lines(Tmux({"capture-pane", "-p", "-N", "-t", "t"}));
}

std::string TmuxSession::Row(int row) {
  std::vector<std::string> rows = Rows();
  // Rows count from 1. One outside the screen gives an empty string, so WaitForRow keeps polling
  // instead of failing at once.
  if (row < 1 || row > static_cast<int>(rows.size())) return {};
  return rows[row - 1];
}

std::string TmuxSession::Screen() { return Tmux({"capture-pane", "-p", "-N", "-t", "t"}); }

std::string TmuxSession::ScreenForReport() {
  // Once the terminal is gone the capture throws. Catching that here lets the caller still report
  // its own error, with this text in place of the screen.
  try {
    return Screen();
  } catch (const std::runtime_error& e) {
    return std::string("(no screen: ") + e.what() + ")";
  }
}

std::string TmuxSession::ScreenWithColors() {
  return Tmux({"capture-pane", "-p", "-N", "-e", "-t", "t"});
}

std::string TmuxSession::RowWithColors(int row) {
  // The row is cut out of the full capture, so colours set in an earlier row and still in force do
  // not show in it.
  std::vector<std::string> rows = Lines(ScreenWithColors());
  if (row < 1 || row > static_cast<int>(rows.size())) return {};
  return rows[row - 1];
}

CellColors TmuxSession::ColorsAt(int column, int row) {
  // Parses from the top of the screen because colours carry over from row to row. Columns and rows
  // count from 1, and a place outside the capture gives default colours.
  const std::vector<std::vector<CellColors>> rows = ParseColors(ScreenWithColors());
  if (row < 1 || row > static_cast<int>(rows.size())) return {};
  const std::vector<CellColors>& cells = rows[row - 1];
  if (column < 1 || column > static_cast<int>(cells.size())) return {};
  return cells[column - 1];
}

std::string TmuxSession::Format(std::string_view format) {
  // tmux expands the format's variables and prints the result with a newline, which Trim cuts.
  return Trim(Tmux({"display-message", "-p", "-t", "t", std::string(format)}));
}

std::pair<int, int> TmuxSession::Cursor() {
  std::istringstream in(Format("#{cursor_x} #{cursor_y}"));
  // tmux counts from 0 and callers from 1, so its "0 0" becomes {1, 1}. An empty answer leaves
  // both at -1 and gives {0, 0}.
  int x = -1, y = -1;
  in >> x >> y;
  return {x + 1, y + 1};
}

void TmuxSession::WaitForText(std::string_view text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string screen;
  while (Clock::now() < deadline) {
    screen = Screen();
    // The capture is one string with newlines between the rows, so a text broken across two rows
    // is not found.
    if (screen.find(text) != std::string::npos) return;
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("waited " + std::to_string(timeout_ms) + " ms for «" + std::string(text) +
                           "»; the screen shows:\n" + screen);
}

void TmuxSession::WaitForRow(int row, std::string_view text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  while (Clock::now() < deadline) {
    line = Row(row);
    if (line.find(text) != std::string::npos) return;
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("waited " + std::to_string(timeout_ms) + " ms for «" + std::string(text) +
                           "» in row " + std::to_string(row) + "; the screen shows:\n" + Screen());
}

void TmuxSession::WaitForTextGone(std::string_view text, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string screen;
  while (Clock::now() < deadline) {
    screen = Screen();
    // Also true when the text was never there, so wait for it to appear first if that matters.
    if (screen.find(text) == std::string::npos) return;
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("waited " + std::to_string(timeout_ms) + " ms for «" + std::string(text) +
                           "» to go; the screen shows:\n" + screen);
}

void TmuxSession::WaitForSettle(int quiet_ms, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Colours and the cursor position are part of the comparison, so a moving highlight or cursor
  // counts as a change too.
  std::string last = ScreenWithColors() + Format("#{cursor_x} #{cursor_y}");
  auto quiet_since = Clock::now();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
    std::string now = ScreenWithColors() + Format("#{cursor_x} #{cursor_y}");
    if (now != last) {
      last = now;
      // Each change starts the quiet time anew. timeout_ms must therefore be longer than quiet_ms,
      // or the wait cannot succeed.
      quiet_since = Clock::now();
    } else if (Clock::now() - quiet_since >= std::chrono::milliseconds(quiet_ms)) {
      return;
    }
  }
  throw std::runtime_error("the screen did not settle within " + std::to_string(timeout_ms) +
                           " ms; it shows:\n" + Screen());
}

int TmuxSession::Pid() {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    // The script renames the finished file to pid, so a text that is not empty is the complete
    // number. With ignore_hangup it is the id of the shell around the program.
    std::string pid = Trim(File("pid"));
    if (!pid.empty()) return std::stoi(pid);
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("the program did not start");
}

void TmuxSession::WaitForStop(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    // The script creates this file when the job's status shows a stop signal.
    if (std::filesystem::exists(dir_ / "stopped")) return;
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("the program did not stop within " + std::to_string(timeout_ms) +
                           " ms; the screen shows:\n" + ScreenForReport());
}

// The script polls for this file, removes it together with stopped, and then continues the program
// in the foreground.
void TmuxSession::Resume() { std::ofstream(dir_ / "resume").close(); }

bool TmuxSession::Exited() { return std::filesystem::exists(dir_ / "status"); }

int TmuxSession::WaitForExit(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    // A program ended by a signal shows up as the shell reports it, 128 plus the signal's number:
    // 137 for SIGKILL.
    if (Exited()) return std::stoi(Trim(File("status")));
    std::this_thread::sleep_for(kPoll);
  }
  throw std::runtime_error("the program did not end within " + std::to_string(timeout_ms) +
                           " ms; the screen shows:\n" + ScreenForReport());
}

std::string TmuxSession::Output() { return File("output"); }

std::string TmuxSession::TerminalProblems() {
  // The modes after the run are written when the program ends, so there is nothing to compare
  // before that.
  if (!Exited()) return "the program is still running";
  std::string problems;
  // The recording of the output may lag a little behind the pane.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  do {
    // Each round checks everything afresh, so a problem that was only a late update disappears.
    // What the last round found is returned.
    problems.clear();
    if (Trim(File("stty.before")) != Trim(File("stty.after")))
      problems += "terminal modes changed: " + Trim(File("stty.before")) + " -> " +
                  Trim(File("stty.after")) + "\n";
    if (Format("#{alternate_on}") != "0") problems += "still on the alternate screen\n";
    if (Format("#{cursor_flag}") != "1") problems += "cursor hidden\n";
    if (Format("#{keypad_cursor_flag}") != "0") problems += "cursor keys left in application mode\n";
    if (Format("#{keypad_flag}") != "0") problems += "keypad left in application mode\n";
    // DECSCUSR 0 is the sysop's own cursor style; any other is one the
    // program chose.
    const int style = LastCursorStyle(Output());
    // -1 means that the program never set a style, which is as good as 0.
    if (style > 0)
      problems += "cursor style left at " + std::to_string(style) + "\n";
    if (problems.empty()) return problems;
    std::this_thread::sleep_for(kPoll);
  } while (Clock::now() < deadline);
  return problems;
}

// Ending the session closes the pane's terminal, which hangs up on what runs in it. The directory
// stays, so status can still be read there.
void TmuxSession::HangUp() { Tmux({"kill-session", "-t", "t"}, false); }

void TmuxSession::Resize(int width, int height) {
  Tmux({"resize-window", "-t", "t", "-x", std::to_string(width), "-y", std::to_string(height)});
}

}  // namespace testing_support
