#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace ambimod {

/// A failure that ends the run: a message and, optionally, the causes beneath it.
struct Error {
    std::string message;
    std::vector<std::string> causes;
    /// For an error in a text: the line (1-based, as an editor counts) it was found on; 0 when
    /// none. Only extended mode's report shows it.
    std::size_t line = 0;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message), {}});
}

inline std::unexpected<Error> fail(std::string message, std::string cause) {
    return std::unexpected(Error{std::move(message), {std::move(cause)}});
}

/// The report written on standard error when a run fails: "Error: " and the message, then a
/// "Caused by:" section when the error has causes.
std::string format_error_report(const Error& error);

}  // namespace ambimod
