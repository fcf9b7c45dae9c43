#include "driver/clparse.h"

#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/records.h"
#include "driver/run.h"
#include "simulator/settings.h"
#include "core/status.h"
#include "core/version.h"

namespace {

constexpr const char* BUILD_DATE = "03/05/2026";

// Where parameters come from: the argument vector, or an open parameter file
// (standard input included).
struct ParameterSource {
  int argc = 0;
  char** argv = nullptr;
  int next_index = 0;            // next argument to read
  std::FILE* file = nullptr;     // set when reading a parameter file
  const char* name = nullptr;    // file name for messages ("standard input" for -@ -)
  // The last parameter read was quoted in a parameter file; its first
  // character is the blank that stands for the opening quote.
  bool quoted = false;
};

// next_parameter's answers besides a length.
constexpr int PARAMETER_END = 0;        // end of the source or a lone "$"
constexpr int PARAMETER_TOO_LONG = -1;  // the parameter does not fit PARAMETER_BUFFER_SIZE
constexpr int PARAMETER_EMPTY = -2;     // an empty argument on the command line
constexpr int PARAMETER_READ_ERROR = -3;  // the parameter file could not be read

// Identity of an open parameter file, to catch a file that includes itself.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

// The command line's state for one run.
// Numbers and switches read so far, applied to the settings at the end.
OptionReader options(&settings);
bool usage_shown = false;  // the usage screen goes out at most once
// Parameter files being read, outermost first.
std::array<FileIdentity, MAX_PARAMETER_FILE_DEPTH> open_files{};
int open_file_count = 0;

// The usage screen, to out.
void write_usage(std::FILE* out) {
  std::fprintf(out, "kRAUM v%d.%d.%d, %s, corewar simulator with ICWS'94 extensions\n",
               VERSION_MAJOR, VERSION_MINOR, VERSION_PATCH, BUILD_DATE);
  std::fputs("Usage:\n   kraum [options] file1 [files ..]\n"
             "   The special file - stands for standard input\n\n",
             out);
  std::fputs("Options:\n", out);
  int shown = 0;
  for (const SettingsOption& option : SETTINGS_OPTIONS) {
    if (option.description == nullptr) continue;
    const char* mark = option.kind == OPTION_SWITCH ? " " : option.kind == OPTION_TEXT ? "$" : "#";
    std::fprintf(out, "  -%c %s %-30s", option.letter, mark, option.description);
    if (++shown % 2 == 0) std::fputs("\n", out);
  }
  std::fputs("  -@ $ Read options from file $\n", out);
}

// Prints the usage screen on standard error, at most once per run.
void print_usage() {
  if (usage_shown) return;
  usage_shown = true;
  write_usage(stderr);
}

int read_parameters(ParameterSource* source);
int next_parameter(ParameterSource* source, char* buffer);

// Usage screen, then message; the answer for a failed read.
int fail(const char* message) {
  print_usage();
  std::fputs(message, stderr);
  return STATUS_COMMAND_LINE;
}

// Usage screen, then a message of the settings path on a line of its own.
int fail_with(const std::string& message) {
  print_usage();
  std::fprintf(stderr, "\n%s\n", message.c_str());
  return STATUS_COMMAND_LINE;
}

int fail_bad_argument(char letter) {
  print_usage();
  std::fprintf(stderr, "\nBad argument for \"-%c\" switch\n", letter);
  return STATUS_COMMAND_LINE;
}

int fail_unknown_option(const char* text) {
  print_usage();
  std::fprintf(stderr, "\nUnknown option \"%s\"\n", text);
  return STATUS_COMMAND_LINE;
}

int fail_too_many(const char* parameter) {
  print_usage();
  std::fprintf(stderr, "\nToo many parameters \"%s\"\n", parameter);
  return STATUS_COMMAND_LINE;
}

// Message for a next_parameter answer that is neither a parameter nor the end.
int fail_unreadable(int answer) {
  if (answer == PARAMETER_TOO_LONG) {
    print_usage();
    std::fprintf(stderr, "\nParameter longer than %d characters\n", PARAMETER_BUFFER_SIZE - 1);
    return STATUS_COMMAND_LINE;
  }
  if (answer == PARAMETER_READ_ERROR) return fail("\nCannot read parameter file\n");
  return fail("\nEmpty parameter\n");
}

int take_entry(const char* file_name, const char* parameter) {
  if (settings.warrior_count >= MAX_WARRIORS) return fail_too_many(parameter);
  programs[settings.warrior_count].file_name = file_name;
  ++settings.warrior_count;
  return 0;
}

// A parameter that is not an option: one file, "-" for standard input, or a
// repeat count "n-" of standard-input entries.
int read_warrior_entry(const char* parameter, size_t length) {
  if (settings.warrior_count >= MAX_WARRIORS) return fail_too_many(parameter);
  if (parameter[length - 1] != '-') return take_entry(parameter, parameter);
  if (length == 1) return take_entry("", parameter);

  std::string count_text(parameter, length - 1);
  int64_t count = 0;
  if (!convert_digits(count_text.c_str(), &count) || count == 0)
    return fail_unknown_option(count_text.c_str());
  if (count > MAX_WARRIORS - settings.warrior_count) return fail_too_many(parameter);
  for (int64_t i = 0; i < count; ++i) take_entry("", parameter);
  return 0;
}

// A quoted warrior entry is a file name as written: the blank that stands for
// the opening quote is dropped, and "-" or "3-" name files, not standard input.
int read_quoted_file_name(const char* parameter) {
  const char* name = parameter + 1;
  if (*name == '\0') return fail("\nEmpty parameter\n");
  return take_entry(name, parameter);
}

// Reads the parameter file named after -@ ("-" is standard input).
int read_parameter_file(const char* file_name) {
  bool from_stdin = std::strcmp(file_name, "-") == 0;
  std::FILE* file = from_stdin ? stdin : std::fopen(file_name, "r");
  if (file == nullptr) return fail("\nCannot open parameter file\n");

  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    if (!from_stdin) std::fclose(file);
    return fail("\nCannot open parameter file\n");
  }
  const char* shown_name = from_stdin ? "standard input" : file_name;
  for (int i = 0; i < open_file_count; ++i) {
    if (open_files[i].device == info.st_dev && open_files[i].inode == info.st_ino) {
      if (!from_stdin) std::fclose(file);
      print_usage();
      std::fprintf(stderr, "\nParameter file \"%s\" includes itself\n", shown_name);
      return STATUS_COMMAND_LINE;
    }
  }
  if (open_file_count >= MAX_PARAMETER_FILE_DEPTH) {
    if (!from_stdin) std::fclose(file);
    print_usage();
    std::fprintf(stderr, "\nParameter files nested more than %d deep\n", MAX_PARAMETER_FILE_DEPTH);
    return STATUS_COMMAND_LINE;
  }

  if (from_stdin) std::fputs("[Reading from standard input until EOF or \"$\"]\n", stderr);
  open_files[open_file_count++] = {info.st_dev, info.st_ino};
  ParameterSource source;
  source.file = file;
  source.name = shown_name;
  int result = read_parameters(&source);
  --open_file_count;
  // Standard input stays open: warriors may still be read from it.
  if (!from_stdin) std::fclose(file);

  if (result != 0) std::fprintf(stderr, "The error is located in \"%s\"\n", shown_name);
  return result;
}

// One option group such as -bk, -r followed by its value, or -@ file.
int read_option_group(ParameterSource* source, char* parameter) {
  for (size_t pos = 1;; ++pos) {
    char letter = parameter[pos];
    const SettingsOption* option = find_settings_option(letter);
    if (option == nullptr) {
      if (letter != '@') return fail_unknown_option(parameter);
      if (parameter[pos + 1] != '\0') return fail("\nCannot open parameter file\n");
      char file_name[PARAMETER_BUFFER_SIZE];
      int answer = next_parameter(source, file_name);
      if (answer == PARAMETER_TOO_LONG || answer == PARAMETER_READ_ERROR)
        return fail_unreadable(answer);
      if (answer <= 0) return fail("\nCannot open parameter file\n");
      // A quoted name loses the blank of its opening quote, as a warrior's does.
      if (source->quoted) return read_parameter_file(file_name + 1);
      return read_parameter_file(file_name);
    }

    if (option->kind == OPTION_SWITCH) {
      options.toggle(letter);
      if (parameter[pos + 1] == '\0') return 0;
      continue;
    }

    if (parameter[pos + 1] != '\0') return fail_bad_argument(letter);
    char value[PARAMETER_BUFFER_SIZE];
    int answer = next_parameter(source, value);
    if (answer == PARAMETER_TOO_LONG || answer == PARAMETER_READ_ERROR)
      return fail_unreadable(answer);
    if (answer <= 0) return fail_bad_argument(letter);

    const std::string message = options.take_value(letter, value);
    if (!message.empty()) return fail_with(message);
    return 0;
  }
}

// Copies the next parameter into buffer (PARAMETER_BUFFER_SIZE bytes) and
// returns its length (> 0), or one of the PARAMETER_ answers above.
int next_parameter(ParameterSource* source, char* buffer) {
  source->quoted = false;
  if (source->file == nullptr) {
    if (source->next_index >= source->argc) return PARAMETER_END;
    const char* argument = source->argv[source->next_index++];
    size_t length = std::strlen(argument);
    if (length == 0) return PARAMETER_EMPTY;
    if (length >= static_cast<size_t>(PARAMETER_BUFFER_SIZE)) return PARAMETER_TOO_LONG;
    std::memcpy(buffer, argument, length + 1);
    if (std::strcmp(buffer, "$") == 0) return PARAMETER_END;
    return static_cast<int>(length);
  }

  std::FILE* file = source->file;
  int length = 0;
  int c = 0;
  for (;;) {
    do c = std::getc(file);
    while (c != EOF && std::isspace(c));
    if (c == EOF) return std::ferror(file) ? PARAMETER_READ_ERROR : PARAMETER_END;
    if (c != ';') break;
    // A comment runs to the end of its line, however long.
    do c = std::getc(file);
    while (c != EOF && c != '\n');
  }

  for (; c != EOF && !std::isspace(c); c = std::getc(file)) {
    if (length >= PARAMETER_BUFFER_SIZE - 1) return PARAMETER_TOO_LONG;
    buffer[length++] = static_cast<char>(c);
  }
  // The blank after the word belongs to what follows: a quoted text keeps it.
  if (c != EOF) std::ungetc(c, file);
  buffer[length] = '\0';

  if (buffer[0] == '"') {
    buffer[0] = ' ';
    source->quoted = true;
    if (buffer[length - 1] == '"') {
      buffer[--length] = '\0';
    } else {
      for (c = std::getc(file); c != EOF && c != '"'; c = std::getc(file)) {
        if (length >= PARAMETER_BUFFER_SIZE - 1) return PARAMETER_TOO_LONG;
        buffer[length++] = static_cast<char>(c);
      }
      buffer[length] = '\0';
    }
  }
  if (std::ferror(file)) return PARAMETER_READ_ERROR;
  if (std::strcmp(buffer, "$") == 0) return PARAMETER_END;
  return length;
}

// Reads one source of parameters to its end (or a lone "$"). Returns
// STATUS_OK, or STATUS_COMMAND_LINE after the usage screen and a message.
int read_parameters(ParameterSource* source) {
  char parameter[PARAMETER_BUFFER_SIZE];
  for (;;) {
    int length = next_parameter(source, parameter);
    if (length == PARAMETER_END) return 0;
    if (length < 0) return fail_unreadable(length);

    int result = 0;
    if (source->quoted)
      result = read_quoted_file_name(parameter);
    else if (parameter[0] == '-' && length > 1)
      result = read_option_group(source, parameter);
    else
      result = read_warrior_entry(parameter, static_cast<size_t>(length));
    if (result != 0) return result;
  }
}

}  // namespace

int parse_command_line(int argc, char** argv) {
  reset_command_line();
  for (Program& program : programs) program.file_name.clear();
  settings.warrior_count = 0;

  ParameterSource source;
  source.argc = argc;
  source.argv = argv;
  source.next_index = 1;
  if (read_parameters(&source) != 0) return STATUS_COMMAND_LINE;

  options.apply();
  int result = STATUS_OK;
  for (const std::string& message : validate_settings(&settings, run_registers)) result = fail_with(message);
  return result;
}

bool answer_help_or_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // "$" and an empty argument end the parameters.
    if (argument[0] == '\0' || std::strcmp(argument, "$") == 0) return false;
    if (std::strcmp(argument, "--help") == 0) {
      write_usage(stdout);
      std::fputs("\n  --help   show this screen       --version   show the version\n\n"
                 "Read more in the manual page (man kraum) and in the user guide,\n"
                 "guide.md in kraum's documents (/usr/share/doc/kraum from the package).\n",
                 stdout);
      return true;
    }
    if (std::strcmp(argument, "--version") == 0) {
      const char* slash = std::strrchr(argv[0], '/');
      const char* program = slash != nullptr ? slash + 1 : argv[0];
      std::printf("%s %d.%d.%d\n", program[0] != '\0' ? program : "kraum", VERSION_MAJOR,
                  VERSION_MINOR, VERSION_PATCH);
      return true;
    }
  }
  return false;
}

void reset_command_line() {
  options = OptionReader(&settings);
  usage_shown = false;
  open_file_count = 0;
}
