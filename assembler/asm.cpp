#include "assembler/asm.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "assembler/asm_internal.h"
#include "assembler/eval.h"
#include "core/status.h"

namespace assembler {

void TextArena::make_room(size_t need) {
  size_t used = current_ < blocks_.size() ? sizes_[current_] - room_ : 0;
  while (current_ < blocks_.size() && sizes_[current_] - used < need) {
    ++current_;
    used = 0;
  }
  if (current_ == blocks_.size()) {
    const size_t size = std::max(BLOCK_SIZE, need);
    blocks_.emplace_back(new char[size]);
    sizes_.push_back(size);
    used = 0;
  }
  go_to(current_, used);
}

void TextArena::go_to(size_t block, size_t used) {
  current_ = block;
  if (block < blocks_.size()) {
    next_ = blocks_[block].get() + used;
    room_ = sizes_[block] - used;
  } else {
    next_ = nullptr;
    room_ = 0;
  }
}

void TextArena::rewind(Mark mark) {
  if (blocks_.size() > mark.block + 1) {
    blocks_.resize(mark.block + 1);
    sizes_.resize(mark.block + 1);
  }
  go_to(mark.block, mark.used);
}

void TextArena::clear() {
  if (blocks_.size() > 1) {
    blocks_.resize(1);
    sizes_.resize(1);
  }
  go_to(0, 0);
}

void TextArena::release() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  sizes_.clear();
  sizes_.shrink_to_fit();
  go_to(0, 0);
}

namespace {

const char* const READING_WORDS[] = {"NAME",  "AUTHOR", "DATE",   "VERSION", "DEBUG",
                                     "TRACE", "BREAK",  "ASSERT", ""};
enum ReadingWord {
  WORD_NAME,
  WORD_AUTHOR,
  WORD_DATE,
  WORD_VERSION,
  WORD_DEBUG,
  WORD_TRACE,
  WORD_BREAK,
  WORD_ASSERT
};

// Size of the blocks a source file is read in.
constexpr size_t READ_BLOCK = 1 << 14;

// Reads logical lines: continuation with a trailing backslash, CR/LF line
// ends, and the 7999-character limit of the line buffer. A file is read in
// blocks; standard input a character at a time through its stream, so that
// nothing after a warrior's closing ;redcode is taken from the next one.
struct LineReader {
  std::FILE* in = nullptr;  // standard input, or none for a file or a text
  int fd = -1;              // the file, when in is none and the source is no text
  char* block = nullptr;    // where a file is read (READ_BLOCK characters)
  const char* data = nullptr;  // the characters read: block, or the whole text
  bool whole_text = false;     // data holds the whole source; nothing to refill
  size_t pos = 0;           // next unread character of data
  size_t end = 0;           // characters in data
  bool failed = false;      // reading the file failed
  int32_t number = 0;       // logical lines read so far

  // Refills the block; false at the end of the file or after a failure.
  bool refill() {
    if (failed || whole_text) return false;
    data = block;
    for (;;) {
      ssize_t got = ::read(fd, block, READ_BLOCK);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) failed = true;
      pos = 0;
      end = got > 0 ? static_cast<size_t>(got) : 0;
      return end > 0;
    }
  }
  int get() {
    if (in != nullptr) return getc_unlocked(in);
    if (pos == end && !refill()) return EOF;
    return static_cast<unsigned char>(data[pos++]);
  }
  // Gives back the character get just returned.
  void unget(int c) {
    if (in != nullptr) {
      ungetc(c, in);
    } else {
      --pos;
    }
  }
  bool error() const { return in != nullptr ? std::ferror(in) != 0 : failed; }

  // Reads characters into out up to a line feed (taken, not stored), at most
  // max of them. got_any tells whether anything was read, ended whether a
  // line feed ended the part.
  size_t read_part(char* out, size_t max, bool& got_any, bool& ended) {
    size_t n = 0;
    if (in != nullptr) {
      while (n < max) {
        int c = getc_unlocked(in);
        if (c == EOF) break;
        got_any = true;
        if (c == '\n') {
          ended = true;
          break;
        }
        out[n++] = static_cast<char>(c);
      }
      return n;
    }
    while (n < max) {
      if (pos == end && !refill()) break;
      got_any = true;
      const char* from = data + pos;
      size_t span = std::min(end - pos, max - n);
      const void* newline = std::memchr(from, '\n', span);
      if (newline != nullptr) span = static_cast<const char*>(newline) - from;
      std::memcpy(out + n, from, span);
      n += span;
      pos += span;
      if (newline != nullptr) {
        ++pos;
        ended = true;
        break;
      }
    }
    return n;
  }
};

// Reads one physical line into out, at most room - 1 characters, and reports
// whether anything was read and whether the line went on past the room.
size_t read_physical(LineReader& reader, char* out, size_t room, bool& got_any, bool& cut) {
  got_any = false;
  cut = false;
  bool ended = false;
  size_t n = room > 0 ? reader.read_part(out, room - 1, got_any, ended) : 0;
  if (!ended && n + 1 >= room) {
    // A full buffer: a line end right here still belongs to this line.
    int c = reader.get();
    if (c == '\r') {
      int d = reader.get();
      if (d != '\n' && d != EOF) reader.unget(d);
    } else if (c != '\n' && c != EOF) {
      reader.unget(c);
      cut = true;
    }
  }
  out[n] = '\0';
  return n;
}

// Reads the next logical line into the line buffer, followed by a NUL, and
// views it in line; false at the end of the input.
bool read_logical_line(AssemblerState& as, LineReader& reader, std::string_view& line) {
  char* buffer = as.line_buffer.get();
  size_t length = 0;
  bool any = false;
  bool cut = false;
  for (;;) {
    bool got_any = false;
    read_physical(reader, buffer + length, MAX_LINE + 1 - length, got_any, cut);
    if (!got_any) break;
    any = true;
    // A line end (or a NUL, which ends the text as in any C string) cuts the part.
    const char* part_start = buffer + length;
    const size_t part = std::strcspn(part_start, "\r");
    length += part;
    // A backslash at the end joins the next line, unless this part has a comment.
    if (length > 0 && buffer[length - 1] == '\\' && std::memchr(part_start, ';', part) == nullptr) {
      --length;
      continue;
    }
    break;
  }
  if (!any) return false;
  if (reader.number < INT32_MAX) ++reader.number;
  buffer[length] = '\0';
  line = std::string_view(buffer, length);
  if (cut) report(as, MSG_LINE_TOO_LONG, std::to_string(reader.number));
  return true;
}

constexpr char REDCODE_WORD[] = "redcode";

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether a comment whose ';' ends just before pos is a ;redcode marker.
bool is_redcode_marker(std::string_view line, size_t pos) {
  for (size_t k = 0; k < 7; ++k) {
    if (pos + k >= line.size()) return false;
    if (std::tolower(static_cast<unsigned char>(line[pos + k])) != REDCODE_WORD[k]) return false;
  }
  return pos + 7 >= line.size() || !is_word_char(line[pos + 7]);
}

void keep_line(AssemblerState& as, std::string_view text, int32_t number) {
  const std::string_view kept = as.listing_text.add(text);
  as.listing.push_back({kept, number});
  as.raw_lines.push_back({kept, 0, &as.listing.back()});
}

// Acts on a comment line at reading time; pos is just past its ';'. The line
// is followed by a NUL. program is the one the name-style lines change (none:
// they are ignored).
void read_comment(AssemblerState& as, std::string_view line, size_t pos, int32_t number,
                  Program* program) {
  std::string_view word;
  if (scan_token(line, pos, word) != TOKEN_IDENTIFIER) return;
  int which = keyword_index(upper(word).c_str(), READING_WORDS);
  size_t value_at = pos;
  while (value_at < line.size() && is_blank(line[value_at])) ++value_at;
  std::string value(line.substr(value_at));
  switch (which) {
    case WORD_NAME:
      if (program != nullptr) program->name = value.empty() ? "Unknown" : value;
      return;
    case WORD_AUTHOR:
      if (program != nullptr) program->author = value.empty() ? "Anonymous" : value;
      return;
    case WORD_DATE:
      if (program != nullptr) program->date = value;
      return;
    case WORD_VERSION:
      if (program != nullptr) program->version = value;
      return;
    case WORD_DEBUG:
    case WORD_TRACE:
    case WORD_BREAK:
    case WORD_ASSERT: {
      size_t semicolon = line.find(';', value_at);
      keep_line(as, line.substr(0, semicolon), number);
      return;
    }
    default:
      return;
  }
}

// Reads the program from in into raw_lines. Returns false on a read error.
bool read_source(AssemblerState& as, LineReader& reader, Program& program, int& redcode_state) {
  if (!as.line_buffer) as.line_buffer.reset(new char[MAX_LINE + 1]);
  std::string_view line;
  std::string_view token;
  int64_t read_work_left = READ_WORK_BUDGET;
  while (read_logical_line(as, reader, line)) {
    read_work_left -= static_cast<int64_t>(line.size()) + WORK_PER_TEXT;
    if (read_work_left < 0) {
      as.source_cut = true;
      break;
    }
    size_t pos = 0;
    TokenClass token_class = scan_token(line, pos, token);
    if (token_class == TOKEN_END) continue;
    if (token_class != TOKEN_COMMENT) {
      keep_line(as, line.substr(0, line.find(';')), reader.number);
      continue;
    }
    if (is_redcode_marker(line, pos)) {
      if (redcode_state == 1) return !reader.error();
      as.raw_lines.clear();
      redcode_state = 1;
      continue;
    }
    read_comment(as, line, pos, reader.number, &program);
  }
  redcode_state = 0;
  return !reader.error();
}

// Leaves program without code, as an assembly with errors does.
void drop_code(Program& program) {
  program.code.clear();
  program.code.shrink_to_fit();
  program.length = 0;
}

// Drops the per-file lists and symbols; the predefined symbols come back.
void clean_up(AssemblerState& as) {
  as.trace_state = TRACE_OFF;
  as.debug_enabled = true;
  reset_symbols(as);
  as.pending_labels.clear();
  as.raw_lines.clear();
  as.expanded_lines.clear();
  as.current_listing = nullptr;
  as.current_line = nullptr;
}

// Assembles the file file_name, or with text set the source it holds (then
// file_name only names it in messages), into program. Returns 0 or 3.
int assemble_source(AssemblerState& as, const char* file_name, const std::string_view* text,
                    Program& program) {
  as.raw_lines.clear();
  as.expanded_lines.clear();
  as.source_cut = false;
  as.pending_labels.clear();

  program = Program();
  program.file_name = file_name;
  as.trace_state = TRACE_OFF;
  as.debug_enabled = true;
  as.assert_missing = true;
  as.debug_request = DebugRequest();

  reset_symbols(as);

  bool from_stdin = text == nullptr && file_name[0] == '\0';
  LineReader reader;
  int redcode_state = from_stdin ? as.stdin_redcode_state : 0;
  if (text != nullptr) {
    reader.data = text->data();
    reader.end = text->size();
    reader.whole_text = true;
  } else if (from_stdin) {
    reader.in = stdin;
  } else {
    do {
      reader.fd = ::open(file_name, O_RDONLY | O_CLOEXEC);
    } while (reader.fd < 0 && errno == EINTR);
    if (reader.fd < 0) {
      report(as, MSG_OPEN_FAILED, file_name);
      clean_up(as);
      clear_registers(*as.registers);
      return STATUS_ASSEMBLY;
    }
  }
  if (reader.fd >= 0) {
    if (!as.read_block) as.read_block.reset(new char[READ_BLOCK]);
    reader.block = as.read_block.get();
  }
  bool read_ok = read_source(as, reader, program, redcode_state);
  if (from_stdin) {
    as.stdin_redcode_state = redcode_state;
  } else if (reader.fd >= 0) {
    ::close(reader.fd);
  }
  if (!read_ok) {
    report(as, MSG_READ_FAILED, file_name);
    clean_up(as);
    clear_registers(*as.registers);
    return STATUS_ASSEMBLY;
  }

  if (as.rules.verbose) {
    print_pass_chart(as, 0, as.raw_lines);
    diag_print(as, "Parameter checking:\n");
  }
  as.instruction_counter = 0;
  run_pass1(as);

  if (!as.pending_labels.empty()) {
    std::string names;
    for (auto label = as.pending_labels.rbegin(); label != as.pending_labels.rend(); ++label) {
      if (!names.empty()) names += ' ';
      names += label->name;
      if (names.size() > MAX_LINE) break;
    }
    if (names.size() > MAX_LINE) names.resize(MAX_LINE);
    report(as, MSG_DISCARD_LABELS, names);
    as.pending_labels.clear();
  }
  if (as.assert_missing && !as.rules.brief) report(as, MSG_MISSING_ASSERT);
  if (as.rules.verbose) {
    diag_print(as, "\n");
    print_pass_chart(as, 1, as.expanded_lines);
    print_symbol_chart(as);
  }

  int64_t generated = as.generated;
  if (as.generation_limit_hit || as.source_cut || generated > MAX_GENERATED) {
    report(as, MSG_TOO_MANY_LINES, std::to_string(MAX_GENERATED));
  } else {
    if (generated > as.rules.max_length) {
      report(as, MSG_TOO_MANY_INSTRUCTIONS, std::to_string(generated - as.rules.max_length));
    }
    if (generated == 0) {
      report(as, MSG_NO_INSTRUCTIONS);
    } else {
      run_pass2(as, program);
      if (program.start < 0 || program.start >= program.length) report(as, MSG_START_OUTSIDE);
    }
  }

  program.debug_request = as.debug_request;
  clean_up(as);
  if (error_count(as) > 0) drop_code(program);
  print_summary(as, file_name, program);
  clear_registers(*as.registers);
  return error_count(as) > 0 ? STATUS_ASSEMBLY : 0;
}

// assemble_source, which too many diagnostics may cut short while they are
// collected: the program then fails like one with errors.
int assemble(AssemblerState& as, const char* file_name, const std::string_view* text,
             Program& program) {
  try {
    return assemble_source(as, file_name, text, program);
  } catch (const AssemblyAborted&) {
    clean_up(as);
    clear_registers(*as.registers);
    drop_code(program);
    return STATUS_ASSEMBLY;
  }
}

int assemble_single(AssemblerState& as, char* text, int32_t address, const CoreCells& core,
                    Program* named, DebugRequest& request) {
  request = DebugRequest();
  as.debug_request = DebugRequest();
  if (!predefined_symbols_current(as)) {
    // No file assembled yet, or one for other settings: start with the
    // predefined symbols of these.
    as.pending_labels.clear();
    clear_symbols(as);
    create_predefined_symbols(as);
  }
  // The line is forgotten afterwards unless a symbol or pending label may
  // name it (their names view its text).
  const size_t listing_before = as.listing.size();
  const TextArena::Mark listing_text_before = as.listing_text.mark();
  const size_t groups_before = as.symbols.size();
  as.raw_lines.clear();
  as.expanded_lines.clear();

  std::string line = text;
  if (line.size() > MAX_LINE) line.resize(MAX_LINE);
  size_t pos = 0;
  std::string_view token;
  TokenClass token_class = scan_token(line, pos, token);
  switch (token_class) {
    case TOKEN_END:
      return 0;
    case TOKEN_COMMENT:
      read_comment(as, line, pos, address, named);
      break;
    case TOKEN_IDENTIFIER: {
      size_t semicolon = line.find(';');
      if (semicolon != std::string::npos) {
        text[semicolon] = '\0';
        line.resize(semicolon);
      }
      keep_line(as, line, address);
      break;
    }
    default:
      report(as, MSG_UNRECOGNIZED_TOKEN, token);
      return -1;
  }
  if (as.raw_lines.empty()) return 0;

  as.instruction_counter = address;
  run_pass1(as);
  int written = 0;
  if (as.generation_limit_hit) {
    report(as, MSG_TOO_MANY_LINES, std::to_string(MAX_GENERATED));
  } else {
    written = encode_into_core(as, core, address);
  }
  request = as.debug_request;
  as.raw_lines.clear();
  as.expanded_lines.clear();
  as.current_listing = nullptr;
  as.current_line = nullptr;
  if (as.symbols.size() == groups_before && as.pending_labels.empty()) {
    as.listing.resize(listing_before);
    as.listing_text.rewind(listing_text_before);
  }
  return error_count(as) > 0 ? -1 : written;
}

}  // namespace

}  // namespace assembler

Assembler::Assembler(Registers& registers) : state_(new assembler::AssemblerState) {
  state_->registers = &registers;
}

Assembler::~Assembler() = default;
Assembler::Assembler(Assembler&&) noexcept = default;
Assembler& Assembler::operator=(Assembler&&) noexcept = default;

namespace {

// While the assembler runs, a failed allocation throws, so that it can give
// back its lists before reporting; the program's own handler comes back after.
class RestoreNewHandler {
 public:
  RestoreNewHandler() : saved_(std::set_new_handler(nullptr)) {}
  ~RestoreNewHandler() { std::set_new_handler(saved_); }
  RestoreNewHandler(const RestoreNewHandler&) = delete;
  RestoreNewHandler& operator=(const RestoreNewHandler&) = delete;

 private:
  std::new_handler saved_;
};

// A working state as a fresh Assembler's, keeping what lasts for its life.
void restart_state(assembler::AssemblerState& as) {
  Registers* const registers = as.registers;
  const DiagnosticsSink sink = as.sink;
  const int stdin_redcode_state = as.stdin_redcode_state;
  as = assembler::AssemblerState();
  as.registers = registers;
  as.sink = sink;
  as.stdin_redcode_state = stdin_redcode_state;
}

// Runs one assembly on as for a battle of rules, diagnostics collected in
// diagnostics when given, on a working state put back to where an assembly
// starts.
template <typename Assembly>
int run_assembly(assembler::AssemblerState& as, const BattleSettings& rules,
                 std::vector<std::string>* diagnostics, Assembly assembly) {
  RestoreNewHandler handler;
  try {
    // One cut short (by an exit hook's exception) may have left anything behind.
    if (as.running) restart_state(as);
    as.running = true;
    as.rules = assembler::rules_of(rules);
    assembler::start_reporter(as, diagnostics);
    const int result = assembly();
    assembler::end_reporter(as);
    as.running = false;
    return result;
  } catch (const std::bad_alloc&) {
    assembler::fatal_out_of_memory(as);
  }
}

}  // namespace

int assemble_file(Assembler& assembler, const char* file_name, const BattleSettings& rules,
                  Program& program, std::vector<std::string>* diagnostics) {
  if (file_name == nullptr) file_name = "";
  assembler::AssemblerState& as = assembler.state();
  return run_assembly(as, rules, diagnostics,
                      [&] { return assembler::assemble(as, file_name, nullptr, program); });
}

int assemble_text(Assembler& assembler, std::string_view text, const char* name,
                  const BattleSettings& rules, Program& program,
                  std::vector<std::string>* diagnostics) {
  assembler::AssemblerState& as = assembler.state();
  return run_assembly(as, rules, diagnostics,
                      [&] { return assembler::assemble(as, name, &text, program); });
}

int assemble_line(Assembler& assembler, char* text, int32_t address, const BattleSettings& rules,
                  const CoreCells& core, Program* named, DebugRequest& request) {
  assembler::AssemblerState& as = assembler.state();
  return run_assembly(as, rules, nullptr, [&] {
    return assembler::assemble_single(as, text, address, core, named, request);
  });
}
