#pragma once

#include "app/Request.h"

#include <QString>

#include <chrono>

// The sending side of `RequestServer`. Works without an application object.
namespace RequestClient {

enum class Outcome {
    Delivered, // the server took the request
    NoServer,  // nothing listens at the path (yet)
    NoAnswer,  // a server took the connection but did not accept the request in time
    TooLarge,  // the request does not fit in one message
};

Outcome send(const QString& path, const Request& request, std::chrono::milliseconds timeout);

} // namespace RequestClient
