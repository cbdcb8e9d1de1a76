/*
 * Copies the arguments as given; nothing validates kind or tag.
 */
#include "API_Request.h"

API_Request::API_Request (const juce::URL& u, int k, const juce::String& t)
    : url (u)
    , kind (k)
    , tag (t)
{
}
