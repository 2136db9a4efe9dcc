#include "tests/lab/lab_service.h"

int main(int argc, char** argv) { return cv::lab::lab_main(argc, argv); }
