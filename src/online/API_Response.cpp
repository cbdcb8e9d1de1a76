/*
 * Gives a new cache entry a valid empty tree, and tells answers and finished downloads apart.
 */
#include "API_Response.h"

API_Response::API_Response()
    : tree ("response")
{
}

bool API_Response::hasAnswer() const
{
    return text.trim().isNotEmpty();
}

bool API_Response::isDownload() const
{
    return url.toString (false).startsWith ("file");
}
