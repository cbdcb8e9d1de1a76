#pragma once

#include "online/API_Response.h"

/** Reads a JSON answer at once on the calling thread (the parameters in the
    POST body, 5000 ms to connect, only redirects the web client follows): the
    request's URL, the answer text (empty without a connection) and its tree
    of type "response" (empty when the answer is not JSON), stamped with the
    millisecond counter. The web client's reply cache is not used. */
API_Response fetchJsonTree (const juce::URL& url);
