#include "debugger/macros.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "debugger/output.h"
#include "debugger/pager.h"
#include "debugger/chain.h"
#include "display/display.h"

namespace {

// Separator of the macro directory and the file name; a name that starts with
// it is taken as it stands.
constexpr char DIRECTORY_SEPARATOR = '/';
// KRAUMHOME and the file name together stay below this length.
constexpr size_t MAX_PATH_LENGTH = 1000;

// The module's whole state: "NAME=chain" texts, filled from slot 0 on; they
// live until the program ends.
std::unique_ptr<char[]> macros[MAX_MACROS];

std::string upper_case(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Where definitions come from: an open file or the keyboard.
struct MacroSource {
  std::FILE* file = nullptr;  // null: the keyboard
};

// Reads up to capacity - 1 characters of one line into line; false at the end
// of the input. A file line longer than that leaves its rest for the next read.
bool read_part(MacroSource& source, char* line, int capacity) {
  if (source.file == nullptr) return sdl_read_line(line, capacity, "");
  int length = 0;
  int c = 0;
  while (length < capacity - 1 && (c = std::getc(source.file)) != EOF) {
    if (c == '\n') break;
    line[length++] = static_cast<char>(c);
  }
  line[length] = '\0';
  return !(c == EOF && length == 0);
}

// Reads one definition line, "\"-joined, cut at its first line end. Returns
// false at the end of the input; *full tells that the line filled the buffer.
bool read_definition(MacroSource& source, char* line, bool* full) {
  int position = 0;
  for (;;) {
    if (!read_part(source, line + position, MACRO_LINE_SIZE + 1 - position)) {
      if (position == 0) return false;
      line[position] = '\0';
      break;
    }
    line[position + std::strcspn(line + position, "\r\n")] = '\0';
    const int length = position + static_cast<int>(std::strlen(line + position));
    if (length > 0 && line[length - 1] == '\\' && length < MACRO_LINE_SIZE) {
      position = length - 1;
      continue;
    }
    break;
  }
  *full = std::strlen(line) >= static_cast<size_t>(MACRO_LINE_SIZE);
  return true;
}

// Index of the macro called name (upper case), or of the first empty slot, or
// MAX_MACROS when there is neither.
int find_slot(const std::string& name) {
  for (int n = 0; n < MAX_MACROS; ++n) {
    const char* entry = macros[n].get();
    if (entry == nullptr) return n;
    const char* equals = std::strchr(entry, '=');
    if (static_cast<size_t>(equals - entry) == name.size() &&
        std::memcmp(entry, name.data(), name.size()) == 0)
      return n;
  }
  return MAX_MACROS;
}

// Stores one entry; false when reading has to stop.
bool store(const std::string& name, const std::string& entry) {
  const int slot = find_slot(name);
  if (slot == MAX_MACROS) {
    cdb_print("Maximum number of macros exceeded\n", true);
    return false;
  }
  std::unique_ptr<char[]> text(new (std::nothrow) char[entry.size() + 1]);
  if (text == nullptr) {
    cdb_print("Out of memory allocating macro memory\n", true);
    return false;
  }
  std::memcpy(text.get(), entry.c_str(), entry.size() + 1);
  macros[slot] = std::move(text);
  return true;
}

void read_definitions(MacroSource& source) {
  std::unique_ptr<char[]> line(new (std::nothrow) char[MACRO_LINE_SIZE + 1]);
  if (line == nullptr) {
    cdb_print("Out of memory allocating macro memory\n", true);
    return;
  }
  bool full = false;
  while (read_definition(source, line.get(), &full)) {
    const char* text = line.get();
    if (text[0] == '.' && (text[1] == '\0' || std::iscntrl(static_cast<unsigned char>(text[1]))))
      break;
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) continue;
    std::string name;
    for (const char* p = text; p < equals; ++p)
      if (!is_blank(*p)) name += *p;
    name = upper_case(name);
    std::string entry = name + "=";
    if (full) {
      entry += " echo Macro " + name + " is too long (>= " + std::to_string(MACRO_LINE_SIZE) +
               " chars)~reset";
    } else {
      entry += equals + 1;
    }
    if (!store(name, entry)) break;
  }
}

std::FILE* open_macro_file(const std::string& name) {
  if (std::FILE* file = std::fopen(name.c_str(), "rb")) return file;
  if (name.empty() || name[0] == DIRECTORY_SEPARATOR) return nullptr;
  const char* home = std::getenv("KRAUMHOME");
  if (home == nullptr || std::strlen(home) + name.size() >= MAX_PATH_LENGTH) return nullptr;
  std::string path = home;
  if (path.empty() || path.back() != DIRECTORY_SEPARATOR) path += DIRECTORY_SEPARATOR;
  path += name;
  return std::fopen(path.c_str(), "rb");
}

}  // namespace

void load_macros(const char* file_name) {
  const std::string name = file_name[0] == '\0' ? DEFAULT_MACRO_FILE : file_name;
  MacroSource source;
  if (name == "user") {
    cdb_print("[\".\" by itself ends keyboard input]\n", false);
    read_definitions(source);
    return;
  }
  source.file = open_macro_file(name);
  if (source.file == nullptr) {
    cdb_print(("Cannot open macro file \"" + name + "\"\n").c_str(), true);
    return;
  }
  read_definitions(source);
  std::fclose(source.file);
}

void call_macro(const char* name) {
  const std::string wanted = upper_case(name);
  const int slot = find_slot(wanted);
  if (slot == MAX_MACROS || macros[slot] == nullptr) {
    cdb_print(("Unknown macro \"" + wanted + "\"\n").c_str(), true);
    return;
  }
  chain_insert_macro(std::strchr(macros[slot].get(), '=') + 1);
}

void list_macros() {
  cdb_pager_start();
  for (int n = 0; n < MAX_MACROS && macros[n] != nullptr; ++n) {
    if (!cdb_pager_line(true)) return;
    cdb_print((std::string(macros[n].get()) + "\n").c_str(), false);
  }
}

void cdb_macro(const char* argument) {
  const char* p = argument;
  std::string name;
  while (*p != '\0' && *p != ',' && !is_blank(*p)) name += *p++;
  while (*p == ',' || is_blank(*p)) ++p;
  const std::string file = p;
  if (!file.empty()) {
    load_macros(file.c_str());
  } else if (macros[0] == nullptr) {
    load_macros("");
  }
  if (name.empty()) {
    list_macros();
  } else {
    call_macro(name.c_str());
  }
}

void clear_macros() {
  for (auto& entry : macros) entry.reset();
}
