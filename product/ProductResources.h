#pragma once
// The product's built-in resource directory: the compiled product-data trees
// ("SharedData.xml") and, as they are added, the other files the library
// carries. Generated at build time by zel-embed (library zel_product_data);
// start-up registers it with CResourceDirectory::registerDirectory.

#include "Core/CResourceDirectory.h"

extern const zel::CResourceEntry zelProductResources[];
