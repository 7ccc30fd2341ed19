#pragma once
// The rest of an answer's body, read the way the engine reads it.
#include <string>

#include "http/internet_request.h"
#include "platform/error_or.h"

namespace testsupport {

// Every byte request still has to give, or the error that ended it.
platform::ErrorOr<std::string> ReadWholeBody(http::InternetRequest& request);

}  // namespace testsupport
