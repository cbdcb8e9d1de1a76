/*
 * An empty type that gives includes of the editor side a target.
 */
#pragma once

struct Look
{
};
