#include "API_ResponseList.h"

API_ResponseList::~API_ResponseList()
{
    clearQuick();
}

API_Response API_ResponseList::getValueWithDefault (int index) const
{
    // Out of range, juce::Array yields a default-constructed entry instead of failing.
    return (*this)[index];
}
