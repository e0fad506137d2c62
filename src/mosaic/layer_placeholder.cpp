// layer mosaic
