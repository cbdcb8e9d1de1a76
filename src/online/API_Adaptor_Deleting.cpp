/*
 * Frees the heap-made client from inside its own finish callback.
 */
#include "API_Adaptor_Deleting.h"

void API_Adaptor_Deleting::threadFinished()
{
    // No member may be touched after this, by the caller either.
    delete this;
}
