// The dialog's texts as the tests expect them, with LF line ends; in_platform_lines gives
// them as the program writes them where it was built.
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

// The output of one whole cycle with redirected input, up to and including the answer
// prompt, around its result line (given without its line end).
inline std::string cycle(std::string_view result_line) {
    return heading + first_prompt + second_prompt + third_prompt + separator + std::string(result_line) + "\n" +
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
