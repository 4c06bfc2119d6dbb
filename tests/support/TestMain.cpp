#include "Vyr/DSP/Vector/VectorLibrary.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // As the product starts: the vector layer runs the loops this processor supports.
    vyr::InitVectorLibrary();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
