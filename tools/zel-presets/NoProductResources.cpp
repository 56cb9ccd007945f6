// The product's definition names its built-in resource directory; the
// preset compiler produces some of those resources, so it links an empty
// directory in its place and reads the shared tree from the build's file.

#include "ProductResources.h"

const zel::CResourceEntry zelProductResources[] = {{nullptr, nullptr}};
