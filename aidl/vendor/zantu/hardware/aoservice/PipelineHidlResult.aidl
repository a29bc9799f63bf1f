package vendor.zantu.hardware.aoservice;

parcelable PipelineHidlResult {
    int resultValue;
    String resultData;
}
