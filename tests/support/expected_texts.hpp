// What the program writes, as the tests expect it: the dialog's texts, the report lines
// and the exit statuses. Written from the outside, never taken from the program's own
// headers, so that a test compares the program with what it must write, not with itself.
// Texts have LF line ends; in_platform_lines gives them as the program writes them where it
// was built.
//
// Each constant stands on one line of its own, in the form `inline const std::string
// name = "text";` or `inline constexpr int name = value;`, with no escape but \n:
// windows_console_test.sh reads them from here.
#pragma once

#include <string>
#include <string_view>

namespace greatest::expected {

inline const std::string heading = "Please, Enter the Numbers you want to compare\n------------------------------\n";
inline const std::string first_prompt = "Enter The First Number: ";
inline const std::string second_prompt = "Enter The Second Number: ";
inline const std::string third_prompt = "Enter The Third Number: ";
inline const std::string separator = "------------------------------\n";
inline const std::string answer_prompt = "-> do you want to perform another password? (y/n)";
inline const std::string closing = "program exited\n";

// The result line: the start, the position (First, Second or Third), the middle, the
// value as shown, the end.
inline const std::string result_start = "The ";
inline const std::string result_middle = " number ('";
inline const std::string result_end = "') is the greatest\n";

// The one report line on standard error of each way the dialog ends early. A rejected
// entry's report goes on with the entry, quoted.
inline const std::string not_a_number_report_start = "greatest: not a number: ";
inline const std::string end_of_input_report = "greatest: end of input before the dialog was finished\n";
inline const std::string interrupted_report = "greatest: interrupted\n";
inline const std::string read_failed_report = "greatest: reading standard input failed\n";
inline const std::string write_failed_report = "greatest: writing standard output failed\n";
inline const std::string out_of_memory_report = "greatest: out of memory\n";

namespace status {
inline constexpr int closed = 0;
inline constexpr int not_a_number = 1;
inline constexpr int end_of_input = 2;
inline constexpr int io_failed = 3;
inline constexpr int out_of_memory = 4;
inline constexpr int interrupted = 130;
}  // namespace status

// The report of a rejected entry, given as the program quotes it (quotes included).
inline std::string not_a_number_report(std::string_view quoted_entry) {
    return not_a_number_report_start + std::string(quoted_entry) + "\n";
}

// The result line naming `position` (First, Second or Third) with its value as shown.
inline std::string result_line(std::string_view position, std::string_view shown_value) {
    return result_start + std::string(position) + result_middle + std::string(shown_value) + result_end;
}

// The output of one whole cycle with redirected input, up to and including the answer
// prompt, around its result line.
inline std::string cycle(std::string_view position, std::string_view shown_value) {
    return heading + first_prompt + second_prompt + third_prompt + separator + result_line(position, shown_value) +
           answer_prompt;
}

#ifdef _WIN32
inline constexpr std::string_view platform_line_end = "\r\n";
#else
inline constexpr std::string_view platform_line_end = "\n";
#endif

// `text` with each LF replaced by `line_end`.
inline std::string with_line_end(std::string_view text, std::string_view line_end) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') {
            lines += line_end;
        } else {
            lines += c;
        }
    }
    return lines;
}

inline std::string in_platform_lines(std::string_view text) { return with_line_end(text, platform_line_end); }

}  // namespace greatest::expected
