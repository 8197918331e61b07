// What a request whose reading failed is answered with, by the failure.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>

#include "web/read_error.hpp"
#include "web/request_error.hpp"

namespace web {
namespace {

namespace http = boost::beast::http;
namespace asio = boost::asio;

// One failure and its answer. The failures come from three sets of codes, the server's own,
// Beast's and Asio's, which all convert to the one error_code type, so a single table can hold
// them.
struct ReadErrorCase {
  const char* name;
  boost::system::error_code failure;
  int status;  // 0: closed without an answer
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of ReadErrorCase.
// Without it a failed case would be printed as the raw bytes of the struct.
void PrintTo(const ReadErrorCase& c, std::ostream* os) { *os << c.name; }

class ReadErrorTest : public testing::TestWithParam<ReadErrorCase> {};

// The status depends on the code alone; the message is there to make a failed case readable.
TEST_P(ReadErrorTest, AnswersWithTheStatusOfTheFailure) {
  EXPECT_EQ(StatusForReadError(GetParam().failure), GetParam().status) << GetParam().failure.message();
}

// The last argument turns each row's name into the suffix of its test name. GoogleTest takes only
// letters, digits and underscores there, and no name twice, so a new row needs a fresh name
// without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadErrorTest,
    testing::Values(ReadErrorCase{"too_many_headers", RequestError::TooManyHeaders, 431},
                    ReadErrorCase{"missing_host", RequestError::MissingHost, 400},
                    ReadErrorCase{"obsolete_line_folding", RequestError::ObsoleteLineFolding, 400},
                    ReadErrorCase{"unsupported_transfer_coding", RequestError::UnsupportedTransferCoding, 501},
                    ReadErrorCase{"body_over_the_parsers_limit", RequestError::BodyTooLarge, 413},
                    ReadErrorCase{"head_over_the_header_limit", http::error::header_limit, 431},
                    ReadErrorCase{"head_over_the_read_buffer", http::error::buffer_overflow, 431},
                    ReadErrorCase{"body_over_the_body_limit", http::error::body_limit, 413},
                    ReadErrorCase{"malformed_method", http::error::bad_method, 400},
                    ReadErrorCase{"malformed_chunk", http::error::bad_chunk, 400},
                    ReadErrorCase{"peer_closed_between_requests", http::error::end_of_stream, 0},
                    ReadErrorCase{"peer_closed_inside_a_request", http::error::partial_message, 0},
                    ReadErrorCase{"connection_reset", asio::error::connection_reset, 0},
                    ReadErrorCase{"read_cancelled", asio::error::operation_aborted, 0}),
    [](const testing::TestParamInfo<ReadErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace web
