// The dialog as a typical developer would write it, kept as the reference to beat: iostreams,
// std::getline, std::stod, an ostringstream for the result line, and a flush before every
// read. Its shown numbers match ours for the ordinary numbers of a throughput run
// (at most 15 significant digits), which is what it is run on; it knows no other syntax.

#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool read_number(const char* prompt, double& number) {
    std::cout << prompt << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    number = std::stod(line);
    return true;
}

std::string shown(double number) {
    std::ostringstream text;
    text << std::setprecision(15) << number;
    std::string shown_text = text.str();
    if (shown_text.find_first_of(".en") == std::string::npos) shown_text += ".0";
    return shown_text;
}

}  // namespace

int main() {
    double num_1, num_2, num_3;
    for (;;) {
        std::cout << "Please, Enter the Numbers you want to compare\n";
        std::cout << "------------------------------\n";
        if (!read_number("Enter The First Number: ", num_1) || !read_number("Enter The Second Number: ", num_2) ||
            !read_number("Enter The Third Number: ", num_3)) {
            std::cerr << "end of input\n";
            return 2;
        }
        std::cout << "------------------------------\n";
        std::ostringstream result;
        if (num_1 > num_2 && num_1 > num_3) {
            result << "The First number ('" << shown(num_1) << "') is the greatest";
        } else if (num_1 > num_2 || !(num_2 > num_3)) {
            result << "The Third number ('" << shown(num_3) << "') is the greatest";
        } else {
            result << "The Second number ('" << shown(num_2) << "') is the greatest";
        }
        std::cout << result.str() << "\n";
        std::cout << "-> do you want to perform another password? (y/n)" << std::flush;
        std::string repeat;
        if (!std::getline(std::cin, repeat)) return 2;
        if (repeat == "n" || repeat == "N") break;
    }
    std::cout << "program exited\n";
}
