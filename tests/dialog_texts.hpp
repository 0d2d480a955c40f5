// The dialog's texts as the tests expect them, with LF line ends.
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

}  // namespace greatest::expected
